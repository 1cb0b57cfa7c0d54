# shellcheck shell=bash
# What the release scripts (scripts/release, scripts/windows, scripts/test) share, sourced by them
# from the top of the work tree.

# The time written into the release files: SOURCE_DATE_EPOCH when set, else the time of the last
# commit, so that two builds of one commit give the same bytes. Outside a git checkout it stays
# unset, and the files carry the time they were made.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(git log -1 --format=%ct 2>/dev/null || true)
fi
if [[ -n "$SOURCE_DATE_EPOCH" ]]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi

# velbrina_write_sums VERSION: writes dist/SHA256SUMS for the release files of that version that
# are in dist/ (the DEB and TGZ of scripts/release, the ZIP and installer of scripts/windows).
velbrina_write_sums() {
  local version="$1" files=() f
  for f in "velbrina_${version}_amd64.deb" "velbrina-${version}-Linux.tar.gz" \
    "velbrina-${version}-win64.zip" "velbrina-${version}-setup.exe"; do
    [[ -f "dist/$f" ]] && files+=("$f")
  done
  ((${#files[@]})) || return 0
  (cd dist && sha256sum "${files[@]}" >SHA256SUMS.part && mv SHA256SUMS.part SHA256SUMS)
  echo "dist/SHA256SUMS:"
  sed 's/^/  /' dist/SHA256SUMS
}

velbrina_version() {
  sed -n 's/^project(Velbrina VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt
}

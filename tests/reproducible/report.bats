#!/usr/bin/env bats
# The comparison of two builds' release files (tests/reproducible/build-twice.sh --compare), on
# two small folders of release files that differ as two builds may: a DEB with one installed
# file changed, a TGZ whose entries carry another time, a ZIP whose member has another mode, a
# Windows program with a link time stamp (when MinGW-w64 is installed), a file one build lacks,
# and SHA256SUMS the same. The verdict is cmp's; diffoscope must say, for each file that
# differs, where and what.
bats_require_minimum_version 1.5.0

setup_file() {
  local build when mode
  export COMPARE="$BATS_TEST_DIRNAME/build-twice.sh"
  cd "$BATS_FILE_TMPDIR" || return 1
  for build in first second; do
    if [[ $build == first ]]; then when=1700000000 mode=0644; else when=1700000100 mode=0600; fi
    mkdir -p "$build/deb/DEBIAN" "$build/deb/usr/share/velbrina" "$build/tgz/velbrina-1.0"
    printf '%s\n' "Package: velbrina" "Version: 1.0" "Architecture: all" \
      "Maintainer: Velbrina <velbrina@example.org>" "Description: fixture" \
      >"$build/deb/DEBIAN/control"
    echo "Valore $([[ $build == first ]] && echo 0.12 || echo 0.13)" \
      >"$build/deb/usr/share/velbrina/FONTI.txt"
    mkdir "$build/dist"
    SOURCE_DATE_EPOCH=1700000000 dpkg-deb --root-owner-group -Zxz --build "$build/deb" \
      "$build/dist/velbrina_1.0_all.deb" >/dev/null
    echo "Valore 0.12" >"$build/tgz/velbrina-1.0/FONTI.txt"
    tar --sort=name --owner=0 --group=0 --mtime="@$when" -C "$build/tgz" -czf \
      "$build/dist/velbrina-1.0-Linux.tar.gz" velbrina-1.0
    python3 - "$build/dist/velbrina-1.0-win64.zip" "$mode" <<'EOF'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w") as archive:
    member = zipfile.ZipInfo("velbrina-1.0/FONTI.txt", (2023, 11, 14, 22, 13, 20))
    member.external_attr = (0o100000 | int(sys.argv[2], 8)) << 16
    archive.writestr(member, "Valore 0.12\n")
EOF
    if command -v x86_64-w64-mingw32-gcc-posix >/dev/null; then
      # The first linked without its time stamp, the second with the time of the link.
      local stamp=()
      [[ $build == first ]] && stamp=("-Wl,--no-insert-timestamp")
      echo 'int main(void) { return 0; }' >"$build/main.c"
      x86_64-w64-mingw32-gcc-posix -s -o "$build/dist/velbrina.exe" "$build/main.c" "${stamp[@]}"
    fi
    echo "0123 velbrina_1.0_all.deb" >"$build/dist/SHA256SUMS"
  done
  echo "debug symbols" >first/dist/velbrina-dbgsym_1.0_all.deb
  echo "a file of its own" >second/dist/velbrina-1.0.log
  # What the comparison of the two says, for the tests below.
  local status=0
  TZ=UTC "$COMPARE" --compare first/dist second/dist >compared.txt 2>&1 || status=$?
  echo "$status" >compared.status
}

setup() {
  cd "$BATS_FILE_TMPDIR" || return 1
}

# account NAME: what the comparison on standard input says of the file NAME that differs, up to
# the next file.
account() {
  awk -v head="reproducible: $1 differs:" '$0 == head { on = 1; next } on && /^reproducible: / { exit } on'
}

# says TEXT...: the account just read holds each text; else shows it.
says() {
  local text
  for text in "$@"; do
    if [[ $output != *"$text"* ]]; then
      printf 'not said: %s\nthe account:\n%s\n' "$text" "$output"
      return 1
    fi
  done
}

@test "files that differ fail the comparison, and the file with the same bytes passes" {
  cat compared.txt
  [[ $(cat compared.status) == 1 ]]
  grep -qx "reproducible: SHA256SUMS: the same bytes" compared.txt
  local differing=5
  [[ -f first/dist/velbrina.exe ]] && differing=6
  grep -qx "reproducible: 1 passed, $differing failed" compared.txt
}

@test "a DEB: the installed file that differs, and its lines" {
  output=$(account velbrina_1.0_all.deb <compared.txt)
  says "what differs (diffoscope):" "data.tar.xz" "./usr/share/velbrina/FONTI.txt" "-Valore 0.12" "+Valore 0.13"
}

@test "a TGZ: the times of its entries" {
  output=$(account velbrina-1.0-Linux.tar.gz <compared.txt)
  says "file list" "2023-11-14 22:13:20.000000 velbrina-1.0/FONTI.txt" \
    "2023-11-14 22:15:00.000000 velbrina-1.0/FONTI.txt"
}

@test "a ZIP: the mode of its member" {
  output=$(account velbrina-1.0-win64.zip <compared.txt)
  says "-rw-r--r--" "-rw-------" "velbrina-1.0/FONTI.txt"
}

@test "a Windows program: its link time stamp" {
  command -v x86_64-w64-mingw32-gcc-posix >/dev/null ||
    skip "no MinGW-w64 to link a Windows program (scripts/windows installs it)"
  output=$(account velbrina.exe <compared.txt)
  says "objdump" "-Time/Date		Thu Jan  1 00:00:00 1970" "+Time/Date"
}

@test "a file only one build made fails the comparison, named for the build that lacks it" {
  grep -qx "reproducible: velbrina-dbgsym_1.0_all.deb is missing from the second build" compared.txt
  grep -qx "reproducible: velbrina-1.0.log is missing from the first build" compared.txt
}

@test "folders with the same files pass" {
  mkdir copy
  cp -a first/dist copy/dist
  local files
  files=$(find copy/dist -type f | wc -l)
  run "$COMPARE" --compare first/dist copy/dist
  echo "$output"
  ((status == 0))
  [[ ${lines[-1]} == "reproducible: $files passed, 0 failed" ]]
}

@test "a diffoscope that cannot read the files is said to have failed, and the files still fail" {
  mkdir stub
  printf '#!/bin/sh\necho "diffoscope: out of memory" >&2\nexit 2\n' >stub/diffoscope
  chmod +x stub/diffoscope
  run env PATH="$PWD/stub:$PATH" "$COMPARE" --compare first/dist second/dist
  ((status == 1))
  output=$(account velbrina_1.0_all.deb <<<"$output")
  says "diffoscope could not compare them (exit status 2)" "diffoscope: out of memory"
}

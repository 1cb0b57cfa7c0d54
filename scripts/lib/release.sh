# shellcheck shell=bash
# What the release scripts (scripts/release, scripts/windows, scripts/test) share, sourced by them
# from the top of the work tree.

# The time written into the release files: SOURCE_DATE_EPOCH when set, else the date of the
# release in debian/changelog, as dpkg-buildpackage takes it, so that every build of one source
# gives the same bytes.
if [[ -z "${SOURCE_DATE_EPOCH:-}" ]]; then
  SOURCE_DATE_EPOCH=$(dpkg-parsechangelog -l debian/changelog -STimestamp 2>/dev/null || true)
fi
if [[ -n "$SOURCE_DATE_EPOCH" ]]; then export SOURCE_DATE_EPOCH; else unset SOURCE_DATE_EPOCH; fi

# The maintainer debian/ names until a build names one; debian/rules refuses to build with it.
velbrina_unset_maintainer="Velbrina maintainer not set <maintainer-not-set@invalid>"

# velbrina_maintainer: sets velbrina_maintainer_name ("Name <address>") and
# velbrina_maintainer_from (where it was found), as dch finds the maintainer: DEBFULLNAME (or
# NAME) and DEBEMAIL (or EMAIL, which may hold "Name <address>"), else the account's name in
# the password database and its login at the mail name of the machine.
velbrina_maintainer() {
  local login name email name_from='' email_from=''
  login=$(id -un)
  name=${DEBFULLNAME:-${NAME:-}}
  email=${DEBEMAIL:-${EMAIL:-}}
  if [[ -n "${DEBFULLNAME:-}" ]]; then name_from=DEBFULLNAME; elif [[ -n "$name" ]]; then name_from=NAME; fi
  if [[ -n "${DEBEMAIL:-}" ]]; then email_from=DEBEMAIL; elif [[ -n "$email" ]]; then email_from=EMAIL; fi
  if [[ "$email" =~ ^(.*[^[:space:]])[[:space:]]*\<([^\<\>]+)\>$ ]]; then
    [[ -n "$name" ]] || { name=${BASH_REMATCH[1]}; name_from=$email_from; }
    email=${BASH_REMATCH[2]}
  fi
  if [[ -z "$name" ]]; then
    name=$(getent passwd "$login" | cut -d: -f5 | cut -d, -f1)
    [[ -n "$name" ]] || name=$login
    name_from="the name of the account $login"
  fi
  if [[ -z "$email" ]]; then
    local host
    if [[ -s /etc/mailname ]]; then
      host=$(head -n 1 /etc/mailname)
    else
      host=$(hostname --fqdn 2>/dev/null || hostname)
    fi
    email="$login@$host"
    email_from="the account's address $login@$host"
  fi
  if [[ "$name" == *[$'\n'\<\>]* || ! "$email" =~ ^[^[:space:]\<\>@]+@[^[:space:]\<\>@]+$ ]]; then
    echo "release: the maintainer \"$name <$email>\" is not a name and an address" \
      "(DEBFULLNAME, DEBEMAIL)" >&2
    return 1
  fi
  if [[ "$login" == root && -z "${DEBEMAIL:-}${EMAIL:-}" || "${email#*@}" != *.* ]]; then
    echo "release: note: $email is not an address others can write to; set DEBFULLNAME and" \
      "DEBEMAIL to the maintainer's name and address" >&2
  fi
  velbrina_maintainer_name="$name <$email>"
  if [[ "$name_from" == "$email_from" ]]; then
    velbrina_maintainer_from=$name_from
  else
    velbrina_maintainer_from="$name_from, $email_from"
  fi
}

# velbrina_check_homepage: VELBRINA_HOMEPAGE, the program's home page when there is one, must be
# an http or https URL, as the CMake configuration takes it, with nothing that could end the
# field of debian/control it goes into.
velbrina_check_homepage() {
  local url=${VELBRINA_HOMEPAGE:-}
  if [[ -n "$url" && ! "$url" =~ ^https?://[A-Za-z0-9._~:/?#@!\$\(\)*+,\;=%-]+$ ]]; then
    echo "release: VELBRINA_HOMEPAGE is not an http or https URL: ${url@Q}" >&2
    return 1
  fi
}

# velbrina_debian_source DIR: the source tree as it is in the work tree (the files git tracks or
# would track; the whole tree but the build folders outside a git checkout) copied into DIR,
# every file dated at the release time and readable by all, with the maintainer of
# velbrina_maintainer in debian/control and debian/changelog, and the home page
# (VELBRINA_HOMEPAGE, checked by velbrina_check_homepage) as the Homepage field of the source
# in debian/control, where debian/rules and every rebuild from the .dsc find it.
velbrina_debian_source() {
  local dir="$1"
  rm -rf "$dir"
  mkdir -p "$dir"
  if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
      tar --create --null --files-from=- --ignore-failed-read --file=- 2>/dev/null |
      tar --extract --preserve-permissions --file=- -C "$dir"
  else
    tar --create --exclude='./build*' --exclude=./dist --exclude=./.git --file=- . |
      tar --extract --preserve-permissions --file=- -C "$dir"
  fi
  local f
  for f in debian/control debian/changelog; do
    VELBRINA_FROM="$velbrina_unset_maintainer" VELBRINA_TO="$velbrina_maintainer_name" \
      awk '{ while ((i = index($0, ENVIRON["VELBRINA_FROM"])) > 0)
               $0 = substr($0, 1, i - 1) ENVIRON["VELBRINA_TO"] \
                    substr($0, i + length(ENVIRON["VELBRINA_FROM"])) } 1' \
      "$dir/$f" >"$dir/$f.new"
    mv "$dir/$f.new" "$dir/$f"
  done
  if [[ -n "${VELBRINA_HOMEPAGE:-}" ]]; then
    # In place of a Homepage field of the source paragraph, or after its Standards-Version.
    VELBRINA_URL="$VELBRINA_HOMEPAGE" awk '
      !source_done && /^Homepage:/ { next }
      { print }
      !source_done && /^Standards-Version:/ { print "Homepage: " ENVIRON["VELBRINA_URL"] }
      /^$/ { source_done = 1 }' "$dir/debian/control" >"$dir/debian/control.new"
    mv "$dir/debian/control.new" "$dir/debian/control"
  fi
  chmod -R u+rwX,go=u-w "$dir"
  find "$dir" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# velbrina_linux_tgz DEB TGZ: the TGZ, the DEB's files under usr/ for tar -C / (or another
# folder: the launcher finds the rest from its own place) but the lintian overrides, which only
# lintian reads, of an installed package; in name order, owned by root, dated at the release
# time at the latest, through gzip -9n, so that one DEB always gives the same bytes. It is the
# project's own archive, made beside the Debian files and not one of them: the .changes does
# not list it, and a rebuild from the .dsc does not make it.
velbrina_linux_tgz() {
  local deb="$1" tgz="$2" tree status=0
  tree=$(mktemp -d)
  {
    dpkg-deb --fsys-tarfile "$deb" | tar --extract --preserve-permissions --file=- -C "$tree" &&
      tar --create --sort=name --format=gnu --owner=root:0 --group=root:0 \
        --mtime="@${SOURCE_DATE_EPOCH:?}" --clamp-mtime --exclude=usr/share/lintian \
        -C "$tree" usr | gzip -9n >"$tgz.part" &&
      mv "$tgz.part" "$tgz"
  } || status=$?
  rm -rf "$tree" "$tgz.part"
  return "$status"
}

# velbrina_debian_packages OUT: the source package, the DEB and its -dbgsym DEB, built by
# dpkg-buildpackage (unsigned) from velbrina_debian_source OUT/velbrina-VERSION into OUT, with
# its log in OUT/build.log, and the TGZ of the DEB's files beside them. Needs no root rights.
velbrina_debian_packages() {
  local out="$1" version
  version=$(velbrina_version)
  velbrina_maintainer || return 1
  velbrina_check_homepage || return 1
  echo "release: maintainer $velbrina_maintainer_name (from $velbrina_maintainer_from)"
  rm -rf "$out"
  mkdir -p "$out"
  out=$(cd "$out" && pwd)
  velbrina_debian_source "$out/velbrina-$version"
  # DEB_BUILD_OPTIONS as given (nocheck: no tests built or run), with as many jobs as cores
  # unless it says how many.
  local options=${DEB_BUILD_OPTIONS:-}
  [[ " $options " == *" parallel="* ]] || options+=" parallel=${VELBRINA_JOBS:-$(nproc)}"
  (
    cd "$out/velbrina-$version" &&
      DEB_BUILD_OPTIONS="${options# }" dpkg-buildpackage -us -uc
  ) >"$out/build.log" 2>&1 || {
    echo "release: dpkg-buildpackage failed; the last lines of $out/build.log:" >&2
    tail -n 40 "$out/build.log" >&2
    return 1
  }
  velbrina_linux_tgz "$out/velbrina_${version}_$(dpkg-architecture -qDEB_HOST_ARCH).deb" \
    "$out/velbrina-${version}-Linux.tar.gz"
}

# velbrina_write_sums VERSION: writes dist/SHA256SUMS for the release files of that version that
# are in dist/ (those of scripts/release and the ZIP and installer of scripts/windows).
velbrina_write_sums() {
  local version="$1" files=() f
  for f in "velbrina_${version}_amd64.deb" "velbrina-dbgsym_${version}_amd64.deb" \
    "velbrina-${version}-Linux.tar.gz" "velbrina_${version}.dsc" "velbrina_${version}.tar.xz" \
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

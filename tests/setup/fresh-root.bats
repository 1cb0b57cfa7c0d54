#!/usr/bin/env bats
# What CI's fresh root (tests/setup/fresh-root.sh) gives its apt: this machine's Debian entries
# and its apt proxy settings, as an office behind its own mirror or proxy has them, or the mirror
# VELBRINA_FRESH_MIRROR names. The machine is a fixture: an apt configuration of its own
# (APT_CONFIG), so that neither this machine's files nor its settings are read.
bats_require_minimum_version 1.5.0

setup() {
  etc="$BATS_TEST_TMPDIR/etc/apt"
  mkdir -p "$etc/apt.conf.d" "$etc/sources.list.d"
  printf '%s\n' "Dir::Etc \"$etc/\";" "Dir::Etc::Parts \"$etc/apt.conf.d\";" >"$etc/apt.conf"
  out="$BATS_TEST_TMPDIR/apt"
  unset http_proxy https_proxy VELBRINA_FRESH_MIRROR
}

# settings [NAME=VALUE...]: fresh-root.sh --apt-settings in the fixture, with the environment
# given; sets status and output (bats' run).
settings() {
  run env APT_CONFIG="$etc/apt.conf" "$@" "$BATS_TEST_DIRNAME/fresh-root.sh" --apt-settings "$out"
  echo "exit status $status; it printed:"
  echo "$output"
}

# The folder's files, one a line.
files() {
  find "$1" -mindepth 1 -printf '%f\n' | sort | paste -sd ' '
}

@test "the machine's Debian entries are taken as they are, another vendor's are left out" {
  printf '%s\n' "# the office's mirror" "deb http://debian.ufficio.example/debian bookworm main" \
    >"$etc/sources.list"
  printf '%s\n' "Types: deb" "URIs: http://debian.ufficio.example/debian-security" \
    "Suites: bookworm-security" "Components: main" >"$etc/sources.list.d/debian.sources"
  echo "deb [signed-by=/etc/apt/keyrings/altro.asc] https://altro.example/apt stable main" \
    >"$etc/sources.list.d/altro.list"
  settings
  ((status == 0))
  [[ $(files "$out/sources") == "debian.sources sources.list" ]]
  cmp "$etc/sources.list" "$out/sources/sources.list"
  cmp "$etc/sources.list.d/debian.sources" "$out/sources/debian.sources"
}

@test "without a Debian entry (a line commented out, a deb-src stanza) it fails, naming the override" {
  echo "# deb http://deb.debian.org/debian bookworm main" >"$etc/sources.list"
  printf '%s\n' "Types: deb-src" "URIs: http://deb.debian.org/debian" "Suites: bookworm" \
    "Components: main" >"$etc/sources.list.d/debian.sources"
  settings
  ((status != 0))
  [[ $output == *"no Debian entry in $etc/sources.list or $etc/sources.list.d/debian.sources"* ]]
  [[ $output == *VELBRINA_FRESH_MIRROR* ]]
}

@test "VELBRINA_FRESH_MIRROR takes the place of the machine's entries" {
  echo "deb http://debian.ufficio.example/debian bookworm main" >"$etc/sources.list"
  settings VELBRINA_FRESH_MIRROR=http://mirror.example/debian
  ((status == 0))
  [[ $(files "$out/sources") == "mirror.list" ]]
  [[ $(cat "$out/sources/mirror.list") == "deb http://mirror.example/debian bookworm main
deb http://mirror.example/debian bookworm-updates main
deb http://mirror.example/debian-security bookworm-security main" ]]
}

@test "the machine's apt proxy settings, and a proxy from the environment for a scheme they leave unset" {
  echo "deb http://deb.debian.org/debian bookworm main" >"$etc/sources.list"
  # As an office writes them, in a block; apt-config gives them one a line.
  cat >"$etc/apt.conf.d/01proxy" <<'EOF'
Acquire {
  http { Proxy "http://proxy.ufficio.example:3128"; Proxy::deb.debian.org "DIRECT"; };
};
EOF
  settings http_proxy=http://other.example:8080 https_proxy=http://proxy.ufficio.example:3129
  ((status == 0))
  cat "$out/proxy.conf"
  [[ $(cat "$out/proxy.conf") == 'Acquire::http::Proxy "http://proxy.ufficio.example:3128";
Acquire::http::Proxy::deb.debian.org "DIRECT";
Acquire::https::Proxy "http://proxy.ufficio.example:3129";' ]]
}

@test "no proxy: none is given" {
  echo "deb http://deb.debian.org/debian bookworm main" >"$etc/sources.list"
  settings
  ((status == 0))
  [[ ! -s "$out/proxy.conf" ]]
}

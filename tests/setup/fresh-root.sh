#!/usr/bin/env bash
# The README's two commands on a machine where nothing of the project is installed, as CI's Linux
# test run: a minimal Debian 12 root (mmdebstrap, variant minbase, plus sudo and git; its
# packages downloaded, not taken from this machine, through this machine's own Debian entries
# and apt proxy settings, as an office behind its own mirror or proxy has them; see
# apt_settings), this checkout's HEAD cloned into
# folders whose paths have a blank and an accented letter, and there
#   1. as an ordinary user with sudo rights whose home is open to others (useradd -m: 0755),
#      scripts/run: it installs what is missing through sudo, builds, and the program must start
#      and stay up (offscreen platform, no display); then, as that user with its sudo rights
#      taken away, scripts/release (the Debian source package, the DEB, its -dbgsym DEB and the
#      TGZ), and the package's autopkgtest run on that DEB and its .dsc as Debian runs it
#      (autopkgtest, chroot backend, from this machine) in a copy of the root as mmdebstrap made
#      it, where autopkgtest installs the DEB and the test's Depends alone, the test run as the
#      ordinary user utente;
#   2. scripts/run as a user whose home is closed to others (0700, as Debian 12's adduser makes
#      it);
#   3. as root, scripts/test: the whole suite (with the package build and lintian on the source
#      package), in the first user's clone;
#   4. as root, scripts/test in a clone under /root (0700, as in every container).
# The root runs in a mount namespace of its own (its /proc, /dev, /sys and the root itself as a
# mount of its own, which unshare inside needs); nothing of it is left on this machine. A failure
# names the command and shows its last lines. Run as root.
#
#   tests/setup/fresh-root.sh [--keep]   (--keep: leave the root, and say where)
#   tests/setup/fresh-root.sh --apt-settings FOLDER   (only write what apt_settings writes)
# Environment: VELBRINA_FRESH_MIRROR  a Debian mirror to use in place of this machine's entries
#                                     (such as http://deb.debian.org/debian)
set -euo pipefail
# fresh-root.sh --inside ROOT COMMAND...: run in the step's mount namespace, the mounts the root
# needs, then the command in the root.
inside() {
  mounts "$1"
  exec chroot "$@"
}

# fresh-root.sh --testbed ROOT COMMAND...: the same mounts, then the command on this machine (a
# tool that enters the root itself, as autopkgtest's chroot backend does).
testbed() {
  mounts "$1"
  shift
  exec "$@"
}

mounts() {
  local root=$1
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
}

# fresh-root.sh --run-program CLONE: run in the root as the user, scripts/run in the clone; the
# program must start and stay up 15 s. The build may take a while; the program is looked for as
# long as scripts/run goes on.
run_program() {
  set +e
  cd "$1" || exit 1
  setsid scripts/run >"$HOME/run.log" 2>&1 &
  local runner=$!
  # scripts/run ends by exec: its process becomes the program.
  while kill -0 "$runner" 2>/dev/null; do
    if [[ "$(cat "/proc/$runner/comm" 2>/dev/null)" == velbrina ]]; then
      sleep 15
      if [[ "$(cat "/proc/$runner/comm" 2>/dev/null)" == velbrina ]]; then
        echo "the program (process $runner) is up after 15 s"
        kill -- -"$runner" 2>/dev/null
        cat "$HOME/run.log"
        exit 0
      fi
      break
    fi
    sleep 1
  done
  cat "$HOME/run.log"
  echo "scripts/run ended, or the program did not stay up"
  exit 1
}

# apt_settings FOLDER: what the root's apt is given, written into FOLDER:
#  - sources/: this machine's Debian entries, the files Debian itself writes (sources.list and
#    sources.list.d/debian.sources, where apt's configuration has them), copied as they are; other
#    files in sources.list.d (another vendor's packages, whose keys the root lacks) are left out.
#    With VELBRINA_FRESH_MIRROR, that mirror's bookworm, bookworm-updates and security entries
#    in their place;
#  - proxy.conf: this machine's proxy settings for apt (Acquire::…::Proxy, as apt-config reads
#    them from apt.conf and apt.conf.d), and http_proxy and https_proxy from the environment for
#    a scheme those settings leave unset, as apt itself takes them. The steps in the root run
#    with a clean environment, so apt there has the proxy from its configuration only.
# Fails, saying so, when there is no Debian entry to take.
apt_settings() {
  local folder=$1 settings list='' parts='' scheme variable
  mkdir -p "$folder/sources"
  if [[ -n "${VELBRINA_FRESH_MIRROR:-}" ]]; then
    local mirror=$VELBRINA_FRESH_MIRROR
    printf '%s\n' "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
      "deb ${mirror%/debian}/debian-security bookworm-security main" >"$folder/sources/mirror.list"
  else
    settings=$(apt-config shell list Dir::Etc::sourcelist/f parts Dir::Etc::sourceparts/d)
    eval "$settings"
    parts=${parts%/}
    if [[ -f "$list" ]] && grep -q '^[[:space:]]*deb[[:space:]]' "$list"; then
      cp "$list" "$folder/sources/sources.list"
    fi
    if [[ -f "$parts/debian.sources" ]] &&
      grep -qiE '^Types:(.*[[:space:]])?deb([[:space:]]|$)' "$parts/debian.sources"; then
      cp "$parts/debian.sources" "$folder/sources/debian.sources"
    fi
    if ! compgen -G "$folder/sources/*" >/dev/null; then
      echo "fresh root: no Debian entry in $list or $parts/debian.sources;" \
        "name a mirror in VELBRINA_FRESH_MIRROR" >&2
      return 1
    fi
  fi
  settings=$(apt-config dump)
  grep -E '^Acquire::[[:alnum:]+.-]+::Proxy(::[^ ]+)? ' <<<"$settings" >"$folder/proxy.conf" || true
  for scheme in http https; do
    variable="${scheme}_proxy"
    if [[ -n "${!variable:-}" ]] && ! grep -q "^Acquire::$scheme::Proxy " "$folder/proxy.conf"; then
      printf 'Acquire::%s::Proxy "%s";\n' "$scheme" "${!variable}" >>"$folder/proxy.conf"
    fi
  done
}

case "${1:-}" in
  --testbed) shift && testbed "$@" ;;
  --inside) shift && inside "$@" ;;
  --run-program) shift && run_program "$@" ;;
  --apt-settings)
    shift
    apt_settings "$@"
    exit
    ;;
esac

self=$(realpath "${BASH_SOURCE[0]}")
cd "$(dirname "$0")/../.."
repo=$PWD
keep=0
for arg in "$@"; do
  case "$arg" in
    --keep) keep=1 ;;
    *) echo "usage: tests/setup/fresh-root.sh [--keep]" >&2; exit 2 ;;
  esac
done
say() { echo "fresh root: $*"; }
[[ $(id -u) == 0 ]] || { say "must run as root (it builds a Debian root and chroots into it)"; exit 2; }
command -v mmdebstrap >/dev/null || { say "mmdebstrap is missing (.ci/run installs it)"; exit 2; }
command -v autopkgtest >/dev/null || { say "autopkgtest is missing (.ci/run installs it)"; exit 2; }

base=$(mktemp -d /var/tmp/velbrina-fresh.XXXXXX)
root="$base/root"
if ((keep)); then
  trap 'say "the root is kept in $root"' EXIT
else
  # --one-file-system: should a mount have outlived the namespace, nothing below it is removed.
  trap 'rm -rf --one-file-system "$base"' EXIT
fi

start=$SECONDS
apt_settings "$base/apt" || exit 1
sources=("$base"/apt/sources/*)
from="this machine's Debian entries"
if [[ -n "${VELBRINA_FRESH_MIRROR:-}" ]]; then from="the mirror $VELBRINA_FRESH_MIRROR"; fi
proxy=()
if [[ -s "$base/apt/proxy.conf" ]]; then
  proxy=(--aptopt="$base/apt/proxy.conf")
  from+=", through this machine's apt proxy"
fi
say "building a minimal Debian 12 root in $root, from $from"
if ! mmdebstrap --variant=minbase --include=sudo,git,ca-certificates "${proxy[@]}" bookworm \
  "$root" "${sources[@]}" >"$base/mmdebstrap.log" 2>&1; then
  say "mmdebstrap failed; its last lines:"
  tail -n 40 "$base/mmdebstrap.log"
  exit 1
fi
say "root built in $((SECONDS - start)) s"

cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.1.1 %s\n' "$(hostname)" >>"$root/etc/hosts"  # for sudo
# The autopkgtest's testbed: the root as it is now, before anything of the project is installed.
testbed="$base/testbed"
cp -a --reflink=auto "$root" "$testbed"

# add_user NAME HOME_MODE: an ordinary user with sudo rights, as a developer on their own
# machine has them, and this checkout cloned into their home; sets uid, home and clone.
add_user() {
  local name=$1 mode=$2
  chroot "$root" useradd --create-home --shell /bin/bash "$name"
  echo "$name ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$name"
  chmod 0440 "$root/etc/sudoers.d/$name"
  uid=$(chroot "$root" id -u "$name")
  home="/home/$name"
  clone="$home/Progetti energia è/velbrina"
  mkdir -p "$root$(dirname "$clone")"
  git clone -q --no-hardlinks "$repo" "$root$clone"
  chroot "$root" chown -R "$name:$name" "$home"
  chmod "$mode" "$root$home"
  install -d -m 0700 -o "$uid" -g "$uid" "$root/run/user/$uid"
}

# step NAME LOG [--testbed ROOT] COMMAND: runs the command in the root's namespace (see inside
# above; with --testbed, on this machine with ROOT's mounts), its output into a log; on failure
# names it and shows the log's last lines.
step() {
  local name="$1" log="$base/$2.log" status=0 t=$SECONDS how=(--inside "$root")
  shift 2
  if [[ "$1" == --testbed ]]; then
    how=(--testbed "$2")
    shift 2
  fi
  say "$name"
  unshare --mount --propagation private bash "$self" "${how[@]}" "$@" >"$log" 2>&1 ||
    status=$?
  if ((status != 0)); then
    say "FAILED: $name (exit status $status, $((SECONDS - t)) s); its last lines:"
    tail -n 80 "$log" | sed 's/^/    /'
    exit 1
  fi
  say "passed: $name ($((SECONDS - t)) s)"
}
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
# run_program NAME: step 1 or 2, scripts/run as the user NAME in their clone.
run_program_as() {
  local name=$1
  step "scripts/run as the user $name (sudo, home $(stat -c %a "$root$home")), in $clone" \
    "run-$name" runuser -u "$name" -- env -i HOME="$home" USER="$name" LOGNAME="$name" \
    PATH="$path" LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" QT_QPA_PLATFORM=offscreen \
    bash "$clone/tests/setup/fresh-root.sh" --run-program "$clone"
}
# test_as_root CLONE LOG: step 3 or 4, scripts/test as root in the clone (which may be a user's:
# git is told it is safe).
test_as_root() {
  step "scripts/test as root, in $1" "$2" \
    env -i HOME=/root PATH="$path" LANG=C.UTF-8 GIT_CONFIG_COUNT=1 \
    GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*' \
    env --chdir="$1" scripts/test
  tail -n 5 "$base/$2.log" | sed 's/^/    /'
}

# 1. and 3.: a home open to others, as useradd -m makes it.
add_user ospite 0755
open_clone=$clone
run_program_as ospite
# The release files as the user, without sudo (the user's sudo rights taken away for this step):
# with the build packages installed by scripts/run, scripts/release needs no root rights and
# installs nothing. scripts/test then builds the source package again as root and runs lintian.
rm "$root/etc/sudoers.d/ospite"
step "scripts/release as the user ospite, without sudo" release \
  runuser -u ospite -- env -i HOME="$home" USER=ospite LOGNAME=ospite PATH="$path" \
  LANG=C.UTF-8 env --chdir="$clone" scripts/release
echo "ospite ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/ospite"
chmod 0440 "$root/etc/sudoers.d/ospite"
sed -n -e '/^release:/p' -e '/^dist\/SHA256SUMS:/,$p' "$base/release.log" | sed 's/^/    /'
# The package's tests as Debian runs them, against the DEB just built: autopkgtest unpacks the
# .dsc in the testbed, installs the DEB and the tests' Depends from the archive, and runs each
# test as an ordinary user.
dist=("$root$clone"/dist/velbrina_*.dsc "$root$clone"/dist/velbrina_*_amd64.deb)
step "autopkgtest of the DEB in a fresh Debian 12 root" autopkgtest --testbed "$testbed" \
  autopkgtest --output-dir "$base/autopkgtest" --apt-upgrade \
  --setup-commands "useradd --create-home utente" --user utente "${dist[@]}" -- chroot "$testbed"
grep -E '^declaration ' "$base/autopkgtest.log" | sed 's/^/    /'
# 2.: a home closed to others, as Debian 12's adduser makes it.
add_user collega 0700
run_program_as collega
test_as_root "$open_clone" test
# 4.: a clone under /root, closed to others (0700), as every container has it.
chmod 0700 "$root/root"
root_clone="/root/Progetti energia è/velbrina"
mkdir -p "$root$(dirname "$root_clone")"
git clone -q --no-hardlinks "$repo" "$root$root_clone"
test_as_root "$root_clone" test-root
say "all passed in $((SECONDS - start)) s"

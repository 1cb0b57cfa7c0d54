#!/usr/bin/env bash
# The README's two commands on a machine where nothing of the project is installed, as CI's Linux
# test run: a minimal Debian 12 root (mmdebstrap, variant minbase, plus sudo and git; its
# packages from Debian's mirror, not from this machine), this checkout's HEAD cloned into
# folders whose paths have a blank and an accented letter, and there
#   1. as an ordinary user with sudo rights whose home is open to others (useradd -m: 0755),
#      scripts/run: it installs what is missing through sudo, builds, and the program must start
#      and stay up (offscreen platform, no display);
#   2. the same as a user whose home is closed to others (0700, as Debian 12's adduser makes it);
#   3. as root, scripts/test: the whole suite, in the first user's clone;
#   4. as root, scripts/test in a clone under /root (0700, as in every container).
# The root runs in a mount namespace of its own (its /proc, /dev, /sys and the root itself as a
# mount of its own, which unshare inside needs); nothing of it is left on this machine. A failure
# names the command and shows its last lines. Run as root.
#
#   tests/setup/fresh-root.sh [--keep]   (--keep: leave the root, and say where)
# Environment: VELBRINA_FRESH_MIRROR  the Debian mirror (default http://deb.debian.org/debian)
set -euo pipefail
# fresh-root.sh --inside ROOT COMMAND...: run in the step's mount namespace, the mounts the root
# needs, then the command in the root.
inside() {
  local root=$1
  shift
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  exec chroot "$root" "$@"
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

case "${1:-}" in
  --inside) shift && inside "$@" ;;
  --run-program) shift && run_program "$@" ;;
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

mirror="${VELBRINA_FRESH_MIRROR:-http://deb.debian.org/debian}"
security="${mirror%/debian}/debian-security"
base=$(mktemp -d /var/tmp/velbrina-fresh.XXXXXX)
root="$base/root"
if ((keep)); then
  trap 'say "the root is kept in $root"' EXIT
else
  # --one-file-system: should a mount have outlived the namespace, nothing below it is removed.
  trap 'rm -rf --one-file-system "$base"' EXIT
fi

start=$SECONDS
say "building a minimal Debian 12 root in $root"
if ! mmdebstrap --variant=minbase --include=sudo,git,ca-certificates bookworm "$root" \
  "deb $mirror bookworm main" "deb $mirror bookworm-updates main" \
  "deb $security bookworm-security main" >"$base/mmdebstrap.log" 2>&1; then
  say "mmdebstrap failed; its last lines:"
  tail -n 40 "$base/mmdebstrap.log"
  exit 1
fi
say "root built in $((SECONDS - start)) s"

cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.1.1 %s\n' "$(hostname)" >>"$root/etc/hosts"  # for sudo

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

# step NAME COMMAND: runs the command in the root's namespace (see inside below), its output
# into a log; on failure names it and shows the log's last lines.
step() {
  local name="$1" log="$base/$2.log" status=0 t=$SECONDS
  shift 2
  say "$name"
  unshare --mount --propagation private bash "$self" --inside "$root" "$@" >"$log" 2>&1 ||
    status=$?
  if ((status != 0)); then
    say "FAILED: $name (exit status $status, $((SECONDS - t)) s); its last lines:"
    tail -n 80 "$log" | sed 's/^/    /'
    exit 1
  fi
  say "passed: $name ($((SECONDS - t)) s)"
}
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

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

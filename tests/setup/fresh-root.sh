#!/usr/bin/env bash
# The README's two commands on a machine where nothing of the project is installed, as CI's Linux
# test run: a minimal Debian 12 root (mmdebstrap, variant minbase, plus sudo and git; its
# packages from Debian's mirror, not from this machine), this checkout's HEAD cloned into a
# folder whose path has a blank and an accented letter, and there
#   1. as an ordinary user with sudo rights, scripts/run: it installs what is missing through
#      sudo, builds, and the program must start and stay up (offscreen platform, no display);
#   then, as that user with its sudo rights taken away, scripts/release (the Debian source
#      package, the DEB, its -dbgsym DEB and the TGZ);
#   2. as root, scripts/test: the whole suite, in the same clone (with the package build and
#      lintian on the source package).
# The root runs in a mount namespace of its own (its /proc, /dev, /sys and the root itself as a
# mount of its own, which unshare inside needs); nothing of it is left on this machine. A failure
# names the command and shows its last lines. Run as root.
#
#   tests/setup/fresh-root.sh [--keep]   (--keep: leave the root, and say where)
# Environment: VELBRINA_FRESH_MIRROR  the Debian mirror (default http://deb.debian.org/debian)
set -euo pipefail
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

# The ordinary user, with sudo rights as a developer on their own machine has them.
user=ospite
chroot "$root" useradd --create-home --shell /bin/bash "$user"
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"
cp -L /etc/resolv.conf "$root/etc/resolv.conf"
printf '127.0.1.1 %s\n' "$(hostname)" >>"$root/etc/hosts"  # for sudo
uid=$(chroot "$root" id -u "$user")
home="/home/$user"
clone="$home/Progetti energia è/velbrina"
mkdir -p "$root$(dirname "$clone")"
git clone -q --no-hardlinks "$repo" "$root$clone"
chroot "$root" chown -R "$user:$user" "$home"
install -d -m 0700 -o "$uid" -g "$uid" "$root/run/user/$uid"

# step NAME COMMAND: runs the command in the root's namespace (see inside below), its output
# into a log; on failure names it and shows the log's last lines.
step() {
  local name="$1" log="$base/$2.log" status=0 t=$SECONDS
  shift 2
  say "$name"
  unshare --mount --propagation private bash -c "$inside" inside "$root" "$@" >"$log" 2>&1 ||
    status=$?
  if ((status != 0)); then
    say "FAILED: $name (exit status $status, $((SECONDS - t)) s); its last lines:"
    tail -n 80 "$log" | sed 's/^/    /'
    exit 1
  fi
  say "passed: $name ($((SECONDS - t)) s)"
}
# What runs in the namespace: the mounts, then the command in the root.
inside='
  set -euo pipefail
  root=$1; shift
  mount --bind "$root" "$root"
  mount -t proc proc "$root/proc"
  mount -t sysfs -o ro sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  exec chroot "$root" "$@"
'
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin

# 1. scripts/run as the user: the program must start and stay up 15 s. The build may take a
# while; the program is looked for as long as scripts/run goes on.
run_as_user='
  set -uo pipefail
  cd "$1"
  setsid scripts/run >"$HOME/run.log" 2>&1 &
  runner=$!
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
'
step "scripts/run as the user $user (sudo), in $clone" run \
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH="$path" \
  LANG=C.UTF-8 XDG_RUNTIME_DIR="/run/user/$uid" QT_QPA_PLATFORM=offscreen \
  bash -c "$run_as_user" run "$clone"

# The release files as the user, without sudo (the user's sudo rights taken away for this step):
# with the build packages installed by step 1, scripts/release needs no root rights and installs
# nothing. Step 2 then builds the source package again as root and runs lintian on it.
rm "$root/etc/sudoers.d/$user"
step "scripts/release as the user $user, without sudo" release \
  runuser -u "$user" -- env -i HOME="$home" USER="$user" LOGNAME="$user" PATH="$path" \
  LANG=C.UTF-8 bash -c 'cd "$1" && scripts/release' release "$clone"
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 0440 "$root/etc/sudoers.d/$user"
sed -n -e '/^release:/p' -e '/^dist\/SHA256SUMS:/,$p' "$base/release.log" | sed 's/^/    /'

# 2. scripts/test as root, in the same clone (owned by the user: git is told it is safe).
step "scripts/test as root, in $clone" test \
  env -i HOME=/root PATH="$path" LANG=C.UTF-8 GIT_CONFIG_COUNT=1 \
  GIT_CONFIG_KEY_0=safe.directory GIT_CONFIG_VALUE_0='*' \
  bash -c 'cd "$1" && scripts/test' test "$clone"
tail -n 5 "$base/test.log" | sed 's/^/    /'
say "all passed in $((SECONDS - start)) s"

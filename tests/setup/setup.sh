#!/usr/bin/env bash
# What the set-up scripts do to the machine, run as root (CI's .ci/run):
#  - apt-get through scripts/lib/apt.sh waits for a lock another package manager holds, as
#    unattended-upgrades or PackageKit hold it after boot: the dpkg lock held for 12 s while an
#    install runs (a real one, which takes the lock: python3, installed, so nothing changes), and
#    the package lists' lock held for 12 s while "apt-get update" runs. Each must succeed, and
#    must have waited for the lock;
#  - with a short VELBRINA_APT_LOCK_TIMEOUT it gives up, failing, once that time is over; an
#    error that is not a lock fails at once;
#  - the functions run as the scripts run them: sourced under set -euo pipefail, with a package
#    really missing (stub apt-get and dpkg-query on PATH), under C and under LANG=de_DE.UTF-8;
#    and the wait for the lists lock works on a German desktop too, whose apt translates the
#    lock message;
#  - scripts/windows-qt --download-only reaches Debian's source packages of Qt and SQLite and
#    leaves /etc as it found it.
# The locks are taken as apt takes them, with POSIX record locks (fcntl), which flock(1) is not.
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1

if [[ $(id -u) != 0 ]]; then
  echo "setup: skipped, the locks of the package manager can be held only by root"
  echo "0 passed, 0 failed, 1 skipped"
  exit 0
fi
# shellcheck source=../../scripts/lib/apt.sh
source scripts/lib/apt.sh

passed=0
failed=0
ok() { echo "ok: $*"; passed=$((passed + 1)); }
bad() { echo "FAILED: $*"; failed=$((failed + 1)); }

tmp=$(mktemp -d)
holder_pid=
trap '[[ -n "$holder_pid" ]] && kill "$holder_pid" 2>/dev/null; rm -rf "$tmp"' EXIT

# hold SECONDS LOCKFILE...: holds the locks in the background; returns once they are held.
hold() {
  local seconds="$1"
  shift
  rm -f "$tmp/held"
  python3 - "$seconds" "$tmp/held" "$@" <<'EOF' &
import fcntl, os, sys, time
seconds, marker, paths = float(sys.argv[1]), sys.argv[2], sys.argv[3:]
fds = []
for path in paths:
    fd = os.open(path, os.O_RDWR | os.O_CREAT, 0o640)
    fcntl.lockf(fd, fcntl.LOCK_EX)
    fds.append(fd)
open(marker, "w").close()
time.sleep(seconds)
EOF
  holder_pid=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -e "$tmp/held" ]] && return 0
    sleep 0.1
  done
  echo "could not take $*" >&2
  return 1
}
release() {
  kill "$holder_pid" 2>/dev/null
  wait "$holder_pid" 2>/dev/null
  holder_pid=
}

# case NAME TIMEOUT EXPECT(0|fail) MIN_S MAX_S WAITED_TEXT LOCK -- APT-GET ARGS...
# Runs velbrina_apt_get with the lock held for 12 s and checks how it ended, how long it took
# and that its output tells of the lock.
case_() {
  local name="$1" timeout="$2" expect="$3" min="$4" max="$5" text="$6" lock="$7"
  shift 8
  hold 12 "$lock" || { bad "$name: the lock could not be taken"; return; }
  local start=$SECONDS status=0
  env "${case_env[@]}" VELBRINA_APT_LOCK_TIMEOUT="$timeout" bash -c \
    'set -euo pipefail; source scripts/lib/apt.sh; velbrina_apt_get "$@"' apt "$@" \
    >"$tmp/out" 2>&1 || status=$?
  local took=$((SECONDS - start))
  release
  local problems=()
  if [[ "$expect" == 0 ]]; then
    ((status == 0)) || problems+=("exit status $status")
  else
    ((status != 0)) || problems+=("it succeeded")
  fi
  ((took >= min && took <= max)) || problems+=("it took $took s, not $min to $max s")
  grep -q "$text" "$tmp/out" || problems+=("its output does not say \"$text\"")
  if ((${#problems[@]})); then
    bad "$name: ${problems[*]}"
    sed 's/^/    /' "$tmp/out" | tail -n 15
  else
    ok "$name (${took} s)"
  fi
}

echo "== the set-up functions as the scripts call them"
# Stubs of apt-get and dpkg-query: no package is installed; apt-get logs its arguments and
# fails an install of a package named *-broken, as apt fails one it cannot find.
mkdir "$tmp/stubs"
printf '#!/bin/sh\nexit 1\n' >"$tmp/stubs/dpkg-query"
cat >"$tmp/stubs/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
echo "stub apt-get: $*" >&2
case "$*" in *-broken*) echo "E: Unable to locate package" >&2; exit 100 ;; esac
exit 0
EOF
chmod +x "$tmp/stubs/dpkg-query" "$tmp/stubs/apt-get"
# install_case LANG EXPECT(0|fail) PACKAGE...: velbrina_apt_install as the scripts call it.
install_case() {
  local lang="$1" expect="$2" status=0
  shift 2
  : >"$tmp/stub.log"
  env PATH="$tmp/stubs:$PATH" STUB_LOG="$tmp/stub.log" LANG="$lang" LC_ALL= bash -c \
    'set -euo pipefail; source scripts/lib/apt.sh; velbrina_apt_install "$@"' install "$@" \
    >"$tmp/out" 2>&1 || status=$?
  local problems=() want
  want="apt-get -o DPkg::Lock::Timeout=600 update -q
apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $*"
  if [[ "$expect" == 0 ]]; then
    ((status == 0)) || problems+=("exit status $status")
  else
    ((status != 0)) || problems+=("it succeeded")
    grep -q "could not install $*" "$tmp/out" || problems+=("it does not say it could not install")
  fi
  [[ "$(cat "$tmp/stub.log")" == "$want" ]] || problems+=("apt-get was called otherwise")
  if ((${#problems[@]})); then
    bad "install of a missing package under set -euo pipefail, LANG=$lang: ${problems[*]}"
    sed 's/^/    /' "$tmp/out" | tail -n 15
    sed 's/^/    called: /' "$tmp/stub.log"
  else
    ok "install of a missing package under set -euo pipefail, LANG=$lang ($expect)"
  fi
}
install_case C.UTF-8 0 velbrina-stub-package
install_case de_DE.UTF-8 0 velbrina-stub-package
install_case C.UTF-8 fail velbrina-stub-broken

echo "== apt-get and the locks of another package manager"
case_env=()
dpkg_lock=/var/lib/dpkg/lock-frontend
lists_lock=/var/lib/apt/lists/lock
case_ "install waits for the dpkg lock" 600 0 10 120 "Waiting for cache lock" "$dpkg_lock" -- \
  install -y -q --no-install-recommends python3
case_ "update waits for the lists lock" 600 0 10 150 "trying again" "$lists_lock" -- update -q
# On a German desktop apt says "Sperre konnte nicht erlangt werden"; sudo keeps LANG.
case_env=(LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL=)
case_ "update waits for the lists lock, LANG=de_DE.UTF-8" 600 0 10 150 "trying again" \
  "$lists_lock" -- update -q
case_env=()
case_ "install gives up when the time is over" 5 fail 4 20 "Could not get lock" "$dpkg_lock" -- \
  install -y -q --no-install-recommends python3
case_ "update gives up when the time is over" 5 fail 4 20 "Could not get lock" "$lists_lock" -- \
  update -q

# Another failure is not waited on.
start=$SECONDS
if velbrina_apt_get install -y -q velbrina-no-such-package >"$tmp/out" 2>&1; then
  bad "installing a package that does not exist succeeded"
elif ((SECONDS - start > 20)); then
  bad "installing a package that does not exist failed only after $((SECONDS - start)) s"
else
  ok "a failure that is not a lock ends at once"
fi

echo "== the source packages for the Windows Qt, and /etc"
etc_state() {
  find /etc -xdev \( -type f -o -type l \) -print0 | sort -z | xargs -0 sha256sum 2>/dev/null
}
etc_state >"$tmp/etc-before"
if ! sources=$(scripts/windows-qt --download-only 2>"$tmp/out" | tail -n1); then
  bad "scripts/windows-qt --download-only failed"
  tail -n 15 "$tmp/out"
else
  etc_state >"$tmp/etc-after"
  if ! cmp -s "$tmp/etc-before" "$tmp/etc-after"; then
    bad "scripts/windows-qt --download-only changed /etc:"
    diff "$tmp/etc-before" "$tmp/etc-after" | sed 's/^/    /'
  else
    ok "scripts/windows-qt --download-only leaves /etc unchanged"
  fi
  if compgen -G "$sources/qt6-base_6.4.2*.dsc" >/dev/null && compgen -G "$sources/sqlite3_*.dsc" >/dev/null; then
    ok "the sources of qt6-base and sqlite3 are in $sources"
  else
    bad "no qt6-base or sqlite3 source in $sources"
  fi
fi

echo "setup: $passed passed, $failed failed"
((failed == 0))

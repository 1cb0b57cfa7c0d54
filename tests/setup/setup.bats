#!/usr/bin/env bats
# What the set-up scripts do to the machine, run as root (CI's .ci/run: bats tests/setup/setup.bats):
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
# A test that fails shows what the command printed.
bats_require_minimum_version 1.5.0

dpkg_lock=/var/lib/dpkg/lock-frontend
lists_lock=/var/lib/apt/lists/lock

setup_file() {
  # Stubs of apt-get and dpkg-query: no package is installed; apt-get logs its arguments and
  # fails an install of a package named *-broken, as apt fails one it cannot find.
  export STUBS="$BATS_FILE_TMPDIR/stubs"
  mkdir "$STUBS"
  printf '#!/bin/sh\nexit 1\n' >"$STUBS/dpkg-query"
  cat >"$STUBS/apt-get" <<'EOF'
#!/bin/sh
echo "apt-get $*" >>"$STUB_LOG"
echo "stub apt-get: $*" >&2
case "$*" in *-broken*) echo "E: Unable to locate package" >&2; exit 100 ;; esac
exit 0
EOF
  chmod +x "$STUBS/dpkg-query" "$STUBS/apt-get"
}

setup() {
  [[ $(id -u) == 0 ]] || skip "the locks of the package manager can be held only by root"
  cd "$BATS_TEST_DIRNAME/../.." || return 1
  holder=
}

teardown() {
  release
}

# hold LOCKFILE...: holds the locks for 12 s in the background, as another package manager does;
# returns once they are held. teardown ends the holder, whatever became of the test.
hold() {
  # The holder leaves bats' output descriptor (3), or bats would wait for it to end.
  python3 - 12 "$BATS_TEST_TMPDIR/held" "$@" 3>&- <<'EOF' &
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
  holder=$!
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -e "$BATS_TEST_TMPDIR/held" ]] && return 0
    sleep 0.1
  done
  echo "could not take $*"
  return 1
}

release() {
  [[ -n "${holder:-}" ]] || return 0
  kill "$holder" 2>/dev/null || true
  wait "$holder" 2>/dev/null || true
  holder=
}

# apt_get TIMEOUT [NAME=VALUE...] -- ARG...: velbrina_apt_get ARG... as the scripts call it,
# sourced under set -euo pipefail, with the lock time-out and the environment given; sets
# status and output (bats' run) and took, the seconds it took, then lets the lock go.
apt_get() {
  local timeout=$1 start=$SECONDS
  local environment=()
  shift
  while [[ $1 != -- ]]; do
    environment+=("$1")
    shift
  done
  shift
  run env "${environment[@]}" VELBRINA_APT_LOCK_TIMEOUT="$timeout" bash -c \
    'set -euo pipefail; source scripts/lib/apt.sh; velbrina_apt_get "$@"' apt "$@"
  took=$((SECONDS - start))
  release
  echo "exit status $status after $took s; the last lines it printed:"
  tail -n 15 <<<"$output"
}

# stub_install LANG PACKAGE...: velbrina_apt_install PACKAGE... as the scripts call it, with the
# stubs on PATH under the language given; sets status and output, and calls, the stub apt-get's
# command lines.
stub_install() {
  local lang=$1
  shift
  : >"$BATS_TEST_TMPDIR/stub.log"
  run env PATH="$STUBS:$PATH" STUB_LOG="$BATS_TEST_TMPDIR/stub.log" LANG="$lang" LC_ALL= bash -c \
    'set -euo pipefail; source scripts/lib/apt.sh; velbrina_apt_install "$@"' install "$@"
  calls=$(cat "$BATS_TEST_TMPDIR/stub.log")
  printf 'exit status %s; it printed:\n%s\napt-get was called as:\n%s\n' "$status" "$output" "$calls"
}

# The stub apt-get's calls for an install of the packages: the lists, then the packages.
install_calls() {
  printf '%s\n' "apt-get -o DPkg::Lock::Timeout=600 update -q" \
    "apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends $*"
}

@test "a missing package is installed, under set -euo pipefail and LANG=C.UTF-8" {
  stub_install C.UTF-8 velbrina-stub-package
  ((status == 0))
  [[ $calls == "$(install_calls velbrina-stub-package)" ]]
}

@test "a missing package is installed, under set -euo pipefail and LANG=de_DE.UTF-8" {
  stub_install de_DE.UTF-8 velbrina-stub-package
  ((status == 0))
  [[ $calls == "$(install_calls velbrina-stub-package)" ]]
}

@test "a package apt cannot install fails the install, which says so" {
  stub_install C.UTF-8 velbrina-stub-broken
  ((status != 0))
  [[ $output == *"could not install velbrina-stub-broken"* ]]
  [[ $calls == "$(install_calls velbrina-stub-broken)" ]]
}

@test "install waits for the dpkg lock" {
  hold "$dpkg_lock"
  apt_get 600 -- install -y -q --no-install-recommends python3
  ((status == 0))
  ((took >= 10 && took <= 120))
  [[ $output == *"Waiting for cache lock"* ]]
}

@test "update waits for the lists lock" {
  hold "$lists_lock"
  apt_get 600 -- update -q
  ((status == 0))
  ((took >= 10 && took <= 150))
  [[ $output == *"trying again"* ]]
}

# On a German desktop apt says "Sperre konnte nicht erlangt werden"; sudo keeps LANG.
@test "update waits for the lists lock, LANG=de_DE.UTF-8" {
  hold "$lists_lock"
  apt_get 600 LANG=de_DE.UTF-8 LANGUAGE=de LC_ALL= -- update -q
  ((status == 0))
  ((took >= 10 && took <= 150))
  [[ $output == *"trying again"* ]]
}

@test "install gives up when the time is over" {
  hold "$dpkg_lock"
  apt_get 5 -- install -y -q --no-install-recommends python3
  ((status != 0))
  ((took >= 4 && took <= 20))
  [[ $output == *"Could not get lock"* ]]
}

@test "update gives up when the time is over" {
  hold "$lists_lock"
  apt_get 5 -- update -q
  ((status != 0))
  ((took >= 4 && took <= 20))
  [[ $output == *"Could not get lock"* ]]
}

@test "a failure that is not a lock ends at once" {
  apt_get 600 -- install -y -q velbrina-no-such-package
  ((status != 0))
  ((took <= 20))
}

# Every file in /etc with its checksum, and every link with its target.
etc_state() {
  find /etc -xdev -type l -printf '%p -> %l\n' | sort
  find /etc -xdev -type f -print0 | sort -z | xargs -0 sha256sum
}

@test "scripts/windows-qt --download-only fetches the sources of qt6-base and sqlite3 and leaves /etc as it was" {
  etc_state >"$BATS_TEST_TMPDIR/etc-before"
  # It prints the folder of the sources last.
  run scripts/windows-qt --download-only
  echo "exit status $status; the last lines it printed:"
  tail -n 15 <<<"$output"
  ((status == 0))
  etc_state >"$BATS_TEST_TMPDIR/etc-after"
  diff "$BATS_TEST_TMPDIR/etc-before" "$BATS_TEST_TMPDIR/etc-after"
  local sources=${lines[-1]}
  echo "the sources are in $sources"
  compgen -G "$sources/qt6-base_6.4.2*.dsc"
  compgen -G "$sources/sqlite3_*.dsc"
}

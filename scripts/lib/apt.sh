# shellcheck shell=bash
# apt-get for the set-up scripts (scripts/setup, scripts/windows, scripts/windows-qt), sourced by
# them. Every call goes through sudo when not root, asks no questions, and waits for the locks
# another package manager holds: on a freshly booted desktop unattended-upgrades or PackageKit
# has the dpkg lock for minutes.
#
# Environment:
#   VELBRINA_APT_LOCK_TIMEOUT  seconds to wait for a lock (default 600)

velbrina_apt_lock_timeout="${VELBRINA_APT_LOCK_TIMEOUT:-600}"

# velbrina_apt_get ARG...: apt-get ARG..., waiting for the locks.
# apt waits for the dpkg lock by itself (DPkg::Lock::Timeout), but "apt-get update" fails at once
# when the lists lock is taken, whatever that option says: it is run again until it gets the lock
# or the time is up. Any other failure is returned as it is.
velbrina_apt_get() {
  local sudo=() deadline=$((SECONDS + velbrina_apt_lock_timeout)) err status
  if [[ $(id -u) != 0 ]]; then sudo=(sudo); fi
  err=$(mktemp)
  while :; do
    # apt's messages in English whatever the user's language (sudo keeps LANG), so that the lock
    # message below is found; its standard error goes to the terminal and into $err, its standard
    # output stays where it was. The pipeline ends when tee has written everything.
    if { "${sudo[@]}" env LC_ALL=C DEBIAN_FRONTEND=noninteractive \
      apt-get -o DPkg::Lock::Timeout="$velbrina_apt_lock_timeout" "$@" 2>&1 >&3 3>&- |
      tee "$err" >&2; } 3>&1; then
      status=0
    else
      status=${PIPESTATUS[0]}
    fi
    if ((status == 0)) || ! grep -q 'Could not get lock' "$err" || ((SECONDS >= deadline)); then
      rm -f "$err"
      return "$status"
    fi
    echo "apt: another package manager holds a lock; trying again in 5 s" >&2
    sleep 5
  done
}

# velbrina_apt_install PACKAGE...: installs those of the packages that are not installed, after
# "apt-get update"; does nothing when all are there. Prints what it installs on standard error.
velbrina_apt_install() {
  local missing=() p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]})) || return 0
  echo "Installing: ${missing[*]}" >&2
  velbrina_apt_get update -q >&2 || { echo "apt-get update failed" >&2; return 1; }
  velbrina_apt_get install -y -q --no-install-recommends "${missing[@]}" >&2 ||
    { echo "could not install ${missing[*]}" >&2; return 1; }
}

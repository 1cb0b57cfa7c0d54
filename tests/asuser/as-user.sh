#!/usr/bin/env bash
# Runs a command as an ordinary user, so that the kernel's permission checks of that user apply
# (root may write anywhere): the one way the tests drop root's rights.
#
#   as-user.sh [--groups GID[,GID...]] UID [FOLDER...] -- COMMAND [ARGS...]
#
# Run as root, the command runs with the user id UID, the group id UID and no other group but
# the GIDs given. Each FOLDER is one the command must reach although a folder above it may be
# closed to others (a checkout under /root, or in a home made by adduser, both 0700): the
# command then runs in a mount namespace of its own in which that closed folder is covered by an
# empty, open tmpfs holding only the way down to the FOLDER, which is bound back in its place.
# The FOLDER's own files keep their owners and modes; nothing else of the closed folder is seen.
#
# Exits with the command's status. When the command did not start as UID, it fails with status
# 125 and says why. Run as anyone else, it runs the command as it is: the tests then run as an
# ordinary user already.
set -euo pipefail

fail() {
  echo "as-user: $*" >&2
  exit 125
}

# as-user.sh --started UID -- COMMAND...: run as the user, the last step before the command.
# Says on file descriptor 3 that the command starts, and as whom.
started() {
  local uid=$1
  shift 2
  [[ $(id -u) == "$uid" ]] || fail "the command would run as user $(id -u), not $uid"
  echo "started as $uid" >&3
  exec 3>&-
  exec "$@"
}

# as-user.sh --cover N FOLDER... M COVER... -- COMMAND...: run as root in the new mount
# namespace, lays every COVER under a tmpfs and binds each FOLDER back in its place.
cover() {
  umask 022 # the way down to each folder must be open to the user, whatever the umask of root
  local n=$1
  shift
  local folders=("${@:1:n}")
  shift "$n"
  local m=$1
  shift
  local covers=("${@:1:m}")
  shift "$((m + 1))"
  local stage i
  stage=$(mktemp -d)
  for i in "${!folders[@]}"; do
    mkdir "$stage/$i"
    mount --bind "${folders[$i]}" "$stage/$i"
  done
  for i in "${covers[@]}"; do
    if ! mountpoint -q "$i" || ! findmnt -n -o FSTYPE "$i" | grep -qx tmpfs; then
      mount -t tmpfs -o mode=0755 tmpfs "$i"
    fi
  done
  for i in "${!folders[@]}"; do
    mkdir -p "${folders[$i]}"
    mount --bind "$stage/$i" "${folders[$i]}"
  done
  exec "$@"
}

case "${1:-}" in
  --started) shift && started "$@" ;;
  --cover) shift && cover "$@" ;;
esac

groups=(--clear-groups)
if [[ "${1:-}" == --groups ]]; then
  groups=(--groups="$2")
  shift 2
fi
(($# >= 3)) || fail "usage: as-user.sh [--groups GID[,GID...]] UID [FOLDER...] -- COMMAND [ARGS...]"
uid=$1
shift
[[ $uid =~ ^[0-9]+$ ]] || fail "$uid is not a user id"
folders=()
while (($#)) && [[ $1 != -- ]]; do
  folders+=("$(realpath "$1")")
  shift
done
(($# >= 2)) || fail "no command given after --"
shift
if [[ $(id -u) != 0 ]]; then
  exec "$@"
fi

# The highest folder above each FOLDER that others may not enter, if any.
covers=()
for folder in "${folders[@]}"; do
  path=
  IFS=/ read -ra parts <<<"${folder#/}"
  for part in "${parts[@]::${#parts[@]}-1}"; do
    path+=/$part
    if [[ ! $(stat -c %A "$path") =~ [xt]$ ]]; then # x, or t: sticky and open to others (/tmp)
      covers+=("$path")
      break
    fi
  done
done

# The last step runs as the user, from a copy that the user can read wherever this file lies.
self=$(realpath "${BASH_SOURCE[0]}")
note=$(mktemp -d /tmp/velbrina-as-user.XXXXXX)
trap 'rm -rf "$note"' EXIT
chmod 0755 "$note"
install -m 0644 "$self" "$note/as-user.sh"

command=(setpriv --reuid="$uid" --regid="$uid" "${groups[@]}" -- "$BASH" "$note/as-user.sh"
  --started "$uid" -- "$@")
if ((${#covers[@]})); then
  command=(unshare --mount --propagation private "$BASH" "$self" --cover "${#folders[@]}"
    "${folders[@]}" "${#covers[@]}" "${covers[@]}" -- "${command[@]}")
fi
status=0
"${command[@]}" 3>"$note/started" || status=$?
if ! grep -qx "started as $uid" "$note/started"; then
  echo "as-user: the command did not run as user $uid (status $status)" >&2
  exit $((status ? status : 125))
fi
exit "$status"

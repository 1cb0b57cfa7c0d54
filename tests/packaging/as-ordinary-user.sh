#!/usr/bin/env bash
# Runs a command as an ordinary user, with the kernel's permission checks of that user, in
# folders that user may have to read although a folder above them is closed to others (a
# checkout under /root, as CI may make one).
#
#   as-ordinary-user.sh UID FOLDER... -- COMMAND [ARGS...]
#
# Run as root, it drops to UID (and the same gid, no other group). When a folder above one of
# the FOLDERs is closed to others, the command runs in a mount namespace of its own in which
# that closed folder is covered by an empty, open tmpfs holding only the way down to the FOLDER,
# which is bound back in its place: the FOLDER's own files keep their owners and modes, and
# nothing else of the closed folder can be seen. Run as anyone else, it runs the command as it is.
set -euo pipefail
uid=$1
shift
folders=()
while [[ $1 != -- ]]; do
  folders+=("$(realpath "$1")")
  shift
done
shift
if [[ $(id -u) != 0 ]]; then
  exec "$@"
fi
drop=(setpriv --reuid="$uid" --regid="$uid" --clear-groups)

# The highest folder above each FOLDER that others may not enter, if any.
covers=()
for folder in "${folders[@]}"; do
  path=
  IFS=/ read -ra parts <<<"${folder#/}"
  for part in "${parts[@]::${#parts[@]}-1}"; do
    path+=/$part
    if [[ ! $(stat -c %A "$path") =~ [xt]$ ]]; then  # x, or t: sticky and open to others (/tmp)
      covers+=("$path")
      break
    fi
  done
done
if ((${#covers[@]} == 0)); then
  exec "${drop[@]}" -- "$@"
fi

exec unshare --mount --propagation private bash -euc '
  umask 022  # the way down to each folder must be open to the user, whatever the umask of root
  n=$1; shift
  folders=("${@:1:n}"); shift "$n"
  m=$1; shift
  covers=("${@:1:m}"); shift "$m"
  stage=$(mktemp -d)
  for i in "${!folders[@]}"; do
    mkdir "$stage/$i"
    mount --bind "${folders[$i]}" "$stage/$i"
  done
  for cover in "${covers[@]}"; do
    mountpoint -q "$cover" && findmnt -n -o FSTYPE "$cover" | grep -qx tmpfs ||
      mount -t tmpfs -o mode=0755 tmpfs "$cover"
  done
  for i in "${!folders[@]}"; do
    mkdir -p "${folders[$i]}"
    mount --bind "$stage/$i" "${folders[$i]}"
  done
  exec "$@"' sh "${#folders[@]}" "${folders[@]}" "${#covers[@]}" "${covers[@]}" \
  "${drop[@]}" -- "$@"

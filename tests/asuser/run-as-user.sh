#!/usr/bin/env bash
# Runs a test program as an ordinary user, as the program's users are, so that the kernel's own
# permission checks apply (root may write anywhere). Run as root, it takes a user id and two
# group ids that no account or group of the machine has (a user in a second group, as a team
# shares files), copies the program and the files it reads to a folder that user can reach,
# mounts a small XFS file system that the tests may fill (VELBRINA_TEST_SMALL_FS; left out where
# no loop device can be had), puts a colleague's declaration in a folder of the team
# (VELBRINA_TEST_COLLEAGUE_FILE), and drops to that user through as-user.sh. No account is made, so
# none is left behind.
# Run as anyone else, it runs the program as it is.
#
#   run-as-user.sh PROGRAM BUILT_DIR [ARGS...]
# BUILT_DIR holds velbrina.sqlite and the images, as the build leaves them.
set -euo pipefail
runner="$(realpath "$(dirname "${BASH_SOURCE[0]}")")/as-user.sh"
program=$1
built=$2
shift 2
if [[ $(id -u) != 0 ]]; then
  exec "$program" "$@"
fi

# free_id FROM: the first id from FROM on that is neither a user's nor a group's.
free_id() {
  local id=$1
  while getent passwd "$id" >/dev/null || getent group "$id" >/dev/null; do id=$((id + 1)); done
  echo "$id"
}
user=$(free_id 64800)
team=$(free_id $((user + 1)))

stage=$(mktemp -d /tmp/velbrina-user.XXXXXX)
small="$stage/small"
cleanup() {
  if mountpoint -q "$small" 2>/dev/null; then umount "$small" || umount -l "$small" || true; fi
  rm -rf "$stage"
}
trap cleanup EXIT
chmod 0755 "$stage"
mkdir -p "$stage/bin" "$stage/home" "$stage/runtime" "$stage/tmp" "$small"
cp "$program" "$stage/bin/"
for f in "$built"/velbrina.sqlite "$built"/*.png; do cp "$f" "$stage/bin/"; done
chmod -R a+rX "$stage/bin"
chown "$user:$user" "$stage/home" "$stage/runtime" "$stage/tmp" "$small"
chmod 0700 "$stage/runtime"

# A file system small enough to fill, where files can share their blocks (reflink): a full
# disk on which emptying a file frees nothing.
small_env=()
if command -v mkfs.xfs >/dev/null && truncate -s 300M "$stage/small.img" \
  && mkfs.xfs -q -m reflink=1 "$stage/small.img" 2>/dev/null \
  && mount -o loop "$stage/small.img" "$small" 2>/dev/null; then
  chown "$user:$user" "$small"
  small_env=(VELBRINA_TEST_SMALL_FS="$small")
fi

# A team's folder holding a colleague's declaration: the colleague (one more id without an
# account) owns both, and the team may write both, as a shared folder of an office.
colleague=$(free_id $((team + 1)))
mkdir "$stage/team"
printf 'dichiarazione di un collega\n' >"$stage/team/collega.txt"
chown -R "$colleague:$team" "$stage/team"
chmod 0775 "$stage/team"
chmod 0664 "$stage/team/collega.txt"

# The sanitizers' suppression file, where one is named, must be readable by the user too.
# Its path may be quoted (a path with a blank must be).
quoted="suppressions='([^']*)'"
bare='suppressions=([^:]*)'
if [[ "${LSAN_OPTIONS:-}" =~ $quoted ]] || [[ "${LSAN_OPTIONS:-}" =~ $bare ]]; then
  cp "${BASH_REMATCH[1]}" "$stage/bin/lsan.supp"
  chmod 0644 "$stage/bin/lsan.supp"  # whatever root's umask (077, 027) made of the copy
  LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/$stage/bin/lsan.supp}
fi

cd "$stage/tmp"
status=0
"$runner" --groups "$team" "$user" -- \
  env HOME="$stage/home" XDG_RUNTIME_DIR="$stage/runtime" TMPDIR="$stage/tmp" \
  VELBRINA_TEST_BUILT_DIR="$stage/bin" VELBRINA_TEST_COLLEAGUE_FILE="$stage/team/collega.txt" \
  "${small_env[@]}" ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} \
  "$stage/bin/$(basename "$program")" "$@" || status=$?
exit "$status"

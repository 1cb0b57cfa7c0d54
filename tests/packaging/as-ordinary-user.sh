#!/usr/bin/env bash
# Runs a command as an ordinary user, with the kernel's permission checks of that user for every
# write, in folders that user has to read although root built them (under root's umask, 0600
# files and 0700 folders under 077) or although a folder above them is closed to others (a
# checkout under /root, as CI may make one).
#
#   as-ordinary-user.sh UID FOLDER... -- COMMAND [ARGS...]
#
# Run as root, it drops to UID (and the same gid, no other group) keeping only the capability to
# read and search any file (CAP_DAC_READ_SEARCH), as the user reads a build of their own: the
# FOLDERs' files keep their owners and modes, and a write anywhere the user may not write fails.
# Run as anyone else, it runs the command as it is.
set -euo pipefail
uid=$1
shift
while [[ $1 != -- ]]; do
  [[ -e "$1" ]] || { echo "as-ordinary-user.sh: no such folder: $1" >&2; exit 2; }
  shift
done
shift
if [[ $(id -u) != 0 ]]; then
  exec "$@"
fi
exec setpriv --reuid="$uid" --regid="$uid" --clear-groups \
  --inh-caps=+dac_read_search --ambient-caps=+dac_read_search -- "$@"

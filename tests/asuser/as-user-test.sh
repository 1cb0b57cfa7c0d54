#!/usr/bin/env bash
# Test of the runner as an ordinary user (as-user.sh): run as root, with the runner and the
# folder it is given both inside a folder closed to others (0700, as /root and the homes made by
# adduser are) and inside an open one, the command must run with the user's id and groups, write
# into the folder given, keep its exit status and see nothing else of the closed folder.
#
#   as-user-test.sh RUNNER USER_ID
set -euo pipefail
runner=$1
uid=$2
if [[ $(id -u) != 0 ]]; then
  echo "as_user: skipped (the runner drops rights only when run as root)"
  exit 0
fi

failures=0
check() { # check WHAT EXPECTED GOT
  if [[ "$2" != "$3" ]]; then
    echo "FAIL: $1: expected '$2', got '$3'" >&2
    failures=$((failures + 1))
  fi
}

top=$(mktemp -d)
chmod 0755 "$top"
trap 'rm -rf "$top"' EXIT
for parent_mode in 0700 0755; do
  parent="$top/$parent_mode"
  tree="$parent/Progetti energia è/velbrina"
  work="$tree/build/work"
  mkdir -p "$tree/tests/asuser" "$work"
  chmod "$parent_mode" "$parent"
  chmod 0755 "$tree" "$tree/build"
  echo closed >"$parent/other"
  cp "$runner" "$tree/tests/asuser/as-user.sh"
  chown "$uid:$uid" "$work"
  run=("$tree/tests/asuser/as-user.sh")
  where="under a $parent_mode folder"

  status=0
  got=$("${run[@]}" "$uid" "$work" -- id -u) || status=$?
  check "user id $where" "$uid" "$got"
  check "status $where" 0 "$status"
  got=$("${run[@]}" "$uid" "$work" -- id -G) || true
  check "groups $where" "$uid" "$got"
  got=$("${run[@]}" --groups 4242 "$uid" "$work" -- id -G) || true
  check "groups with --groups $where" "$uid 4242" "$got"

  "${run[@]}" "$uid" "$work" -- touch "$work/written" || true
  got=$(stat -c %u "$work/written" 2>&1) || true
  check "owner of the file written $where" "$uid" "$got"

  status=0
  "${run[@]}" "$uid" "$work" -- sh -c 'exit 3' || status=$?
  check "the command's status $where" 3 "$status"

  status=0
  "${run[@]}" "$uid" "$work" -- cat "$parent/other" >/dev/null 2>&1 || status=$?
  if [[ $parent_mode == 0700 ]]; then
    check "the closed folder's other file read $where (status)" 1 "$status"
  fi
done

if ((failures)); then
  echo "as_user: FAIL: $failures check(s)" >&2
  exit 1
fi
echo "as_user: pass"

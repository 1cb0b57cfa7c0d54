#!/usr/bin/env bash
# Builds the release files twice, from a clone of HEAD and, some time later, from an export of
# HEAD (git archive, no git checkout: the release time then comes from debian/changelog alone), in
# different folders (the second on another file system where there is one, under a path with a
# blank and an accented letter, with another umask, without the package build's tests), and
# compares them byte for byte (cmp): the Debian source package, the DEB, its -dbgsym DEB and the
# TGZ (scripts/release), and, when the Windows cross compiler is installed, the ZIP and the
# installer (scripts/windows --no-tests), and dist/SHA256SUMS; the .changes and .buildinfo,
# records of each build, must be in both. Prints which files are the same and which differ, and
# fails if any differs or is made by one build only. For each file that differs, diffoscope says
# what differs in it: the entries of the archives within it, their contents, times and modes, a
# program's headers and code (its first lines here; with --keep the whole account is kept beside
# the clones).
#
# Only what is committed is built. SOURCE_DATE_EPOCH is the date of debian/changelog unless set.
#   tests/reproducible/build-twice.sh [--linux-only] [--keep]   (--keep: leave both clones)
#   tests/reproducible/build-twice.sh --compare FIRST SECOND    (only compare two folders of
#                                                                release files, as above)
set -uo pipefail
called_from=$PWD
cd "$(dirname "$0")/../.." || exit 1
repo=$PWD

usage() {
  echo "usage: tests/reproducible/build-twice.sh [--linux-only] [--keep]" >&2
  echo "       tests/reproducible/build-twice.sh --compare FIRST SECOND" >&2
  exit 2
}

# The lines of diffoscope's account of one file printed here.
report_lines=150

# explain FIRST SECOND REPORT: what diffoscope finds different in the two files, its whole
# account written to REPORT and its first lines printed.
explain() {
  local status=0 lines
  if ! command -v diffoscope >/dev/null; then
    echo "  diffoscope is missing (scripts/setup installs it): no account of what differs"
    return
  fi
  diffoscope --no-progress --exclude-directory-metadata=yes --text "$3" "$1" "$2" \
    >"$3.log" 2>&1 || status=$?
  case "$status" in
    1)
      echo "  what differs (diffoscope):"
      head -n "$report_lines" "$3" | sed 's/^/  /'
      lines=$(wc -l <"$3")
      if ((lines > report_lines)); then
        echo "  … $((lines - report_lines)) more lines of diffoscope's account"
      fi
      ;;
    0) echo "  diffoscope finds no difference in what it reads of them" ;;
    *)
      echo "  diffoscope could not compare them (exit status $status):"
      tail -n 15 "$3.log" | sed 's/^/  /'
      ;;
  esac
}

# compare FIRST SECOND REPORTS: every file of the two folders, byte for byte; says which are the
# same, which differ (with diffoscope's account, kept in the folder REPORTS) and which are in one
# folder only. Fails unless every file is the same in both, and there is one at least.
compare() {
  local first=$1 second=$2 reports=$3 name same=() differ=() names=()
  mapfile -t names < <(find "$first" "$second" -mindepth 1 -maxdepth 1 -type f -printf '%f\n' |
    LC_ALL=C sort -u)
  for name in "${names[@]}"; do
    if [[ ! -f "$second/$name" ]]; then
      differ+=("$name")
      echo "reproducible: $name is missing from the second build"
    elif [[ ! -f "$first/$name" ]]; then
      differ+=("$name")
      echo "reproducible: $name is missing from the first build"
    elif [[ "$name" == *.buildinfo || "$name" == *.changes ]]; then
      # The record of each build (its date, its options), and the .changes with its checksum.
      echo "reproducible: $name: in both, a record of its own build"
    elif cmp -s "$first/$name" "$second/$name"; then
      same+=("$name")
    else
      differ+=("$name")
      echo "reproducible: $name differs:"
      cmp "$first/$name" "$second/$name" | sed 's/^/  /'
      explain "$first/$name" "$second/$name" "$reports/$name.diffoscope.txt"
    fi
  done
  for name in "${same[@]}"; do echo "reproducible: $name: the same bytes"; done
  echo "reproducible: ${#same[@]} passed, ${#differ[@]} failed"
  ((${#differ[@]} == 0 && ${#same[@]} > 0))
}

windows=1
keep=0
while (($#)); do
  case "$1" in
    --linux-only) windows=0 ;;
    --keep) keep=1 ;;
    --compare)
      (($# == 3)) || usage
      reports=$(mktemp -d)
      trap 'rm -rf "$reports"' EXIT
      cd "$called_from" || exit 1
      compare "$2" "$3" "$reports"
      exit
      ;;
    *) usage ;;
  esac
  shift
done
if ((windows)) && ! { command -v x86_64-w64-mingw32-g++-posix && command -v makensis; } >/dev/null; then
  echo "reproducible: no MinGW-w64 or NSIS (scripts/windows installs them): the Linux files only"
  windows=0
fi

# Both builds are of the commit HEAD names now, whatever is committed while they run.
commit=$(git rev-parse HEAD)
first=$(mktemp -d)
# tmpfs lists a folder's files in another order than ext4 does. /dev/shm serves when it is a
# writable tmpfs that lets programs run (the build runs what it compiles) and has room for a
# build (6 GiB); else the temporary folder.
second_root="${TMPDIR:-/tmp}"
if [[ -d /dev/shm && -w /dev/shm ]] &&
  findmnt -n -o FSTYPE /dev/shm 2>/dev/null | grep -qx tmpfs &&
  ! findmnt -n -o OPTIONS /dev/shm | tr , '\n' | grep -qx noexec &&
  (($(df -P -k /dev/shm | awk 'NR == 2 { print $4 }') >= 6 * 1024 * 1024)); then
  second_root=/dev/shm
fi
second=$(mktemp -d "$second_root/velbrina-repro-XXXXXX")
if ((keep)); then
  echo "reproducible: the clones are kept in $first and $second"
else
  trap 'rm -rf "$first" "$second"' EXIT
fi
a="$first/velbrina"
b="$second/Progetti energia è/velbrina"

# build FOLDER UMASK HOW [DEB_BUILD_OPTIONS]: HEAD in FOLDER (HOW: clone, or export with git
# archive), its release files built into FOLDER/dist.
build() {
  local folder="$1" mask="$2" how="$3" options="${4:-}" start=$SECONDS
  mkdir -p "$(dirname "$folder")"
  (
    umask "$mask"
    if [[ "$how" == clone ]]; then
      git clone -q --no-hardlinks "$repo" "$folder" && git -C "$folder" checkout -q "$commit"
    else
      mkdir "$folder" && git -C "$repo" archive --format=tar "$commit" | tar -x -C "$folder"
    fi &&
      cd "$folder" &&
      DEB_BUILD_OPTIONS=$options scripts/release >"$folder.log" 2>&1 &&
      if ((windows)); then scripts/windows --no-tests >>"$folder.log" 2>&1; fi
  ) || {
    echo "reproducible: the build in $folder failed:"
    tail -n 30 "$folder.log"
    return 1
  }
  echo "reproducible: built in $folder in $((SECONDS - start)) s (umask $mask, $how${options:+, $options})"
}

build "$a" 0022 clone || exit 1
sleep 2  # the second tree's files are younger
# Without the package build's tests, which must change nothing of what is packed.
build "$b" 0077 export nocheck || exit 1

# diffoscope's accounts go beside the clones, kept with them.
mkdir "$first/diffoscope"
compare "$a/dist" "$b/dist" "$first/diffoscope"
status=$?
if ((status != 0 && keep)); then
  echo "reproducible: diffoscope's whole accounts are in $first/diffoscope"
fi
exit "$status"

#!/usr/bin/env bash
# Builds the release files twice, from a clone of HEAD and, some time later, from an export of
# HEAD (git archive, no git checkout: the release time then comes from debian/changelog alone), in
# different folders (the second on another file system where there is one, under a path with a
# blank and an accented letter, with another umask, without the package build's tests), and
# compares them byte for byte: the Debian source package, the DEB, its -dbgsym DEB and the TGZ
# (scripts/release), and, when the Windows cross compiler is installed, the ZIP and the
# installer (scripts/windows --no-tests), and dist/SHA256SUMS; the .changes and .buildinfo,
# records of each build, must be in both. Prints which files are the same and which differ
# (with the entries that differ), and fails if any differs.
#
# Only what is committed is built. SOURCE_DATE_EPOCH is the date of debian/changelog unless set.
#   tests/reproducible/build-twice.sh [--linux-only] [--keep]   (--keep: leave both clones)
set -uo pipefail
cd "$(dirname "$0")/../.." || exit 1
repo=$PWD

windows=1
keep=0
for arg in "$@"; do
  case "$arg" in
    --linux-only) windows=0 ;;
    --keep) keep=1 ;;
    *) echo "usage: tests/reproducible/build-twice.sh [--linux-only] [--keep]" >&2; exit 2 ;;
  esac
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

# listing FILE: the entries of a release file, one a line, with their attributes and checksums.
listing() {
  python3 - "$1" <<'EOF'
import hashlib, io, subprocess, sys, tarfile, zipfile
path = sys.argv[1]
def tar_lines(archive, prefix=""):
    for m in archive.getmembers():
        digest = hashlib.sha256(archive.extractfile(m).read()).hexdigest()[:16] if m.isfile() else ""
        print(f"{prefix}{m.name} mode={m.mode:o} {m.uname}:{m.gname} mtime={m.mtime} size={m.size} {digest}")
if path.endswith(".deb"):
    members = subprocess.run(["ar", "tv", path], capture_output=True, text=True).stdout
    print(members, end="")
    for member in ("control.tar.gz", "data.tar.gz", "control.tar.xz", "data.tar.xz",
                   "control.tar.zst", "data.tar.zst"):
        data = subprocess.run(["ar", "p", path, member], capture_output=True).stdout
        if data:
            print(f"{member}: gzip header {data[:10].hex()}")
            with tarfile.open(fileobj=io.BytesIO(data)) as archive:
                tar_lines(archive, member + ":")
elif path.endswith((".tar.gz", ".tar.xz")):
    with open(path, "rb") as f:
        print(f"header {f.read(10).hex()}")
    with tarfile.open(path) as archive:
        tar_lines(archive)
elif path.endswith(".zip"):
    with zipfile.ZipFile(path) as archive:
        for i in archive.infolist():
            print(i.filename, i.date_time, oct(i.external_attr >> 16), i.CRC, i.compress_size, i.extra.hex())
EOF
}

build "$a" 0022 clone || exit 1
sleep 2  # the second tree's files are younger
# Without the package build's tests, which must change nothing of what is packed.
build "$b" 0077 export nocheck || exit 1

same=()
differ=()
for file in "$a"/dist/*; do
  name=$(basename "$file")
  if [[ ! -f "$b/dist/$name" ]]; then
    differ+=("$name")
    echo "reproducible: $name is missing from the second build"
  elif [[ "$name" == *.buildinfo || "$name" == *.changes ]]; then
    # The record of each build (its date, its options), and the .changes with its checksum.
    echo "reproducible: $name: in both, a record of its own build"
  elif cmp -s "$file" "$b/dist/$name"; then
    same+=("$name")
  else
    differ+=("$name")
    echo "reproducible: $name differs:"
    cmp "$file" "$b/dist/$name" | sed 's/^/  /'
    diff <(listing "$file") <(listing "$b/dist/$name") | head -n 20 | sed 's/^/  /'
  fi
done
for name in "${same[@]}"; do echo "reproducible: $name: the same bytes"; done
echo "reproducible: ${#same[@]} passed, ${#differ[@]} failed"
((${#differ[@]} == 0 && ${#same[@]} > 0))

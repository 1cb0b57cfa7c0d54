#!/usr/bin/env bash
# The project's lint, one kind at a time, on every file of that kind in the source tree:
#   shell    shellcheck on every shell script (by its .sh name or its #! line) and every bats
#            file (.bats), with the settings of .shellcheckrc; no file may leave out a parse error or SC2045 itself;
#   python   pyflakes and flake8 (settings in .flake8) on every Python file (.py or #! line);
#   format   clang-format --dry-run --Werror on every C++ file (.clang-format).
# The files are git's (tracked and new, less the ignored ones) in a checkout, else all files
# outside the build folders.
#
#   tests/lint/lint.sh shell|python|format SOURCE_DIR
set -euo pipefail
kind=$1
cd "$2"

case "$kind" in
  shell) tools=(shellcheck) ;;
  python) tools=(pyflakes3 flake8) ;;
  *) tools=(clang-format) ;;
esac
for tool in "${tools[@]}"; do
  if ! command -v "$tool" >/dev/null; then
    echo "lint: $tool is missing (scripts/setup installs it)" >&2
    exit 1
  fi
done

files=()
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  mapfile -d '' -t files < <(git ls-files -z --cached --others --exclude-standard)
else
  mapfile -d '' -t files < <(find . \( -path './build*' -o -path ./.git -o -path ./dist \) -prune \
    -o -type f -print0)
fi

# first_line FILE: the file's #! line, if it has one.
first_line() {
  local line=
  IFS= read -r line <"$1" || true
  [[ $line == '#!'* ]] && echo "$line"
  return 0
}

shell=() python=() cpp=()
for f in "${files[@]}"; do
  [[ -f $f ]] || continue # deleted, not yet committed
  case "$f" in
    *.sh | *.bats) shell+=("$f") ;;
    *.py) python+=("$f") ;;
    *.cpp | *.h) cpp+=("$f") ;;
    *)
      case "$(first_line "$f")" in
        *python*) python+=("$f") ;;
        *bash* | *'/sh'*) shell+=("$f") ;;
      esac
      ;;
  esac
done

case "$kind" in
  shell)
    # A fault no file may hide from the check: a parse error (SC1xxx) or a loop over ls (SC2045).
    hidden=$(grep -nE '^[[:space:]]*# shellcheck disable=.*(SC1[0-9]{3}|SC2045)' "${shell[@]}" || true)
    if [[ -n $hidden ]]; then
      echo "lint: these lines leave out a check that is never left out:" >&2
      echo "$hidden" >&2
      exit 1
    fi
    shellcheck "${shell[@]}"
    echo "lint: shellcheck passes on ${#shell[@]} files"
    ;;
  python)
    status=0
    pyflakes3 "${python[@]}" || status=1
    flake8 "${python[@]}" || status=1
    ((status == 0)) && echo "lint: pyflakes and flake8 pass on ${#python[@]} files"
    exit "$status"
    ;;
  format)
    clang-format --dry-run --Werror --style=file "${cpp[@]}"
    echo "lint: ${#cpp[@]} files formatted as .clang-format says (clang-format -i FILE fixes one)"
    ;;
  *)
    echo "usage: tests/lint/lint.sh shell|python|format SOURCE_DIR" >&2
    exit 2
    ;;
esac

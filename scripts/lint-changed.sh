#!/usr/bin/env bash
# Checks the C and C++ lines that differ from BASE against .clang-format and
# .clang-tidy; fails when either has something to say. Only the changed lines
# count: the tree is not reformatted as a whole, and a file's older lines are
# not held against the change that touches it.
#   scripts/lint-changed.sh            the changes of the last commit (HEAD~1), plus any uncommitted ones
#   scripts/lint-changed.sh main       everything a branch changed since it left main
#   LINT_BUILD_DIR=build scripts/lint-changed.sh
# The default suits a CI checkout with the whole history: it checks what the
# commit under test brought (for a merge, what it brought to its first
# parent). Pass the branch point to check a whole branch. clang-tidy reads the
# build's compile_commands.json; a build directory without one is configured
# (not built) first. Changed files that no target of that build compiles (the
# fuzzers outside a clang build) are formatted but not tidied.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

base=${1:-${LINT_BASE:-}}
if [ -z "$base" ]; then
  if git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  else
    base=$(git hash-object -t tree /dev/null)  # the first commit: everything is new
  fi
fi
git rev-parse -q --verify "$base^{tree}" >/dev/null || { echo "lint: no such commit: $base" >&2; exit 2; }

mapfile -t changed < <(git diff --name-only --diff-filter=ACMR "$base" -- '*.cc' '*.h' '*.c' '*.cpp')
if [ ${#changed[@]} -eq 0 ]; then
  echo "lint: no C or C++ file differs from $base"
  exit 0
fi
echo "lint: ${#changed[@]} changed file(s) since $base"
status=0

# --- format: only the changed lines -------------------------------------------
format_diff=$(git clang-format --quiet --diff --extensions cc,h,c,cpp "$base" -- "${changed[@]}" || true)
if [ -n "$format_diff" ] && ! grep -q -e '^no modified files to format$' -e '^clang-format did not modify any files$' <<<"$format_diff"; then
  echo "lint: clang-format would change these lines (apply with: git clang-format $base):"
  echo "$format_diff"
  status=1
fi

# --- tidy: the changed files' diagnostics on their changed lines ---------------
build_dir=${LINT_BUILD_DIR:-build}
if [ ! -f "$build_dir/compile_commands.json" ]; then
  cmake -S . -B "$build_dir" -G Ninja -DCMAKE_EXPORT_COMPILE_COMMANDS=ON ${LINT_CMAKE_ARGS:-} >/dev/null
fi
compiled=$(grep -o '"file": *"[^"]*"' "$build_dir/compile_commands.json" | sed 's/^"file": *"//; s/"$//')
tidy_jobs=()
for file in "${changed[@]}"; do
  case "$file" in
    include/*.h) ;;  # the public header is compiled by every folder
    *.h)  # a header borrows the command of a nearby source of the same top folder
      grep -q "^$root/${file%%/*}/" <<<"$compiled" || continue ;;
    *)
      grep -qx "$root/$file" <<<"$compiled" || continue ;;
  esac
  # The new side's line ranges of the file's hunks, as clang-tidy's line filter.
  ranges=$(git diff -U0 "$base" -- "$file" | sed -n 's/^@@ [^+]*+\([0-9]*\)\(,\([0-9]*\)\)\? @@.*/\1 \3/p' |
    awk '{ count = ($2 == "") ? 1 : $2; if (count > 0) printf "%s[%d,%d]", (n++ ? "," : ""), $1, $1 + count - 1 }')
  [ -n "$ranges" ] || continue
  tidy_jobs+=("$file" "[{\"name\":\"$file\",\"lines\":[$ranges]}]")
done
if [ ${#tidy_jobs[@]} -gt 0 ]; then
  echo "lint: clang-tidy on $(( ${#tidy_jobs[@]} / 2 )) file(s)"
  # Each pair is one file and its line filter; a failing file fails the step.
  if ! printf '%s\0' "${tidy_jobs[@]}" |
      xargs -0 -n 2 -P "${JOBS:-$(nproc)}" sh -c 'clang-tidy --quiet -p "$0" --line-filter="$2" "$1" 2>/dev/null' "$build_dir"; then
    echo "lint: clang-tidy found something on the changed lines (above)"
    status=1
  fi
fi
[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"

#!/usr/bin/env bash
# Checks the C and C++ lines that differ from BASE against .clang-format and
# .clang-tidy; fails when either has something to say. Only the changed lines
# count: the tree is not reformatted as a whole, and a file's older lines are
# not held against the change that touches it.
#   scripts/lint-changed.sh            the changes of the last commit (HEAD~1), plus any uncommitted ones
#   scripts/lint-changed.sh main       everything a branch changed since it left main
#   LINT_BUILD_DIR=build scripts/lint-changed.sh
# The default suits a CI checkout: it checks what the commit under test
# brought (for a merge, what it brought to its first parent); a shallow
# checkout is deepened by one commit to have that parent. Pass the branch
# point to check a whole branch. clang-tidy reads the build's
# compile_commands.json; a build directory without one is configured (not
# built) first. Changed files that no target of that build compiles (the
# fuzzers outside a clang build, the benchmarks) are formatted but not tidied.
# A missing tool, a shallow checkout without the commit to compare with, or a
# tool that fails to run fails the step (status 2): it never passes unchecked.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

for tool in git-clang-format clang-format clang-tidy; do
  command -v "$tool" >/dev/null || { echo "lint: $tool is missing (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

base=${1:-${LINT_BASE:-}}
if [ -z "$base" ]; then
  # A shallow CI checkout lacks the parent: fetch it rather than take the
  # whole tree for new.
  if ! git rev-parse -q --verify HEAD~1 >/dev/null && [ "$(git rev-parse --is-shallow-repository)" = true ]; then
    git fetch -q --deepen=1 || true
  fi
  if git rev-parse -q --verify HEAD~1 >/dev/null; then
    base=HEAD~1
  elif [ "$(git rev-parse --is-shallow-repository)" = true ]; then
    echo "lint: the checkout is shallow and HEAD's parent cannot be fetched: clone with a depth of 2 or more" >&2
    exit 2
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
# A diff is a finding whatever the status (git clang-format 14 answers 0
# with one, later versions 1); a failing status without a diff (a traceback,
# a clang-format that did not run) is the tool failing.
format_status=0
format_diff=$(git clang-format --quiet --diff --extensions cc,h,c,cpp "$base" -- "${changed[@]}") || format_status=$?
if [ "$format_status" -le 1 ] && grep -q '^diff --git' <<<"$format_diff"; then
  echo "lint: clang-format would change these lines (apply with: git clang-format $base):"
  echo "$format_diff"
  status=1
elif [ "$format_status" -ne 0 ]; then
  echo "$format_diff"
  echo "lint: git clang-format failed (status $format_status)" >&2
  exit 2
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
  # clang-tidy's own errors (no compilation database, a bad configuration)
  # are shown; only its count of the warnings it filtered out is dropped.
  if ! printf '%s\0' "${tidy_jobs[@]}" |
      xargs -0 -n 2 -P "${JOBS:-$(nproc)}" bash -c 'set -o pipefail
        { clang-tidy --quiet -p "$0" --line-filter="$2" "$1" 2>&1 1>&3 |
          { grep -v -E "^[0-9]+ (warnings?|errors?)( and [0-9]+ (warnings?|errors?))? generated\.$" || true; } >&2; } 3>&1' "$build_dir"; then
    echo "lint: clang-tidy found something on the changed lines (above)"
    status=1
  fi
fi
[ "$status" -eq 0 ] && echo "lint: clean"
exit "$status"

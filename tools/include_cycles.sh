#!/usr/bin/env bash
# Checks the include graph of the folders below the board: every folder of src/ but board/ and
# the layers above it (app/, monitor/, host/). None of them may include a board/ header, and
# their folder-to-folder includes must form no cycle. Prints each offending include or the loop
# found and exits 1; exits 0 when the graph is clean.
#   tools/include_cycles.sh [SRC_DIR [ABOVE]]
# SRC_DIR defaults to the src/ next to this script; ABOVE, the folders left out, to
# "board app monitor host"; with ABOVE="host" it shows the loops left in the whole tree.
set -euo pipefail
src=${1:-"$(dirname "$0")/../src"}
cd "$src"

read -r -a above_list <<<"${2:-board app monitor host}"
above="^($(IFS='|'; echo "${above_list[*]}"))$"
edges=$(mktemp)
trap 'rm -f "$edges"' EXIT
status=0

while IFS= read -r -d '' file; do
    folder=$(dirname "${file#./}")
    [[ $folder =~ $above ]] && continue
    echo "$folder $folder" >>"$edges"   # the folder itself, so tsort knows it
    while IFS= read -r target; do
        to=$(dirname "$target")
        if [[ $to == board && board =~ $above ]]; then
            echo "${file#./} includes $target" >&2
            status=1
        elif [[ $to != "$folder" && ! $to =~ $above && $to != . ]]; then
            echo "$folder $to" >>"$edges"
        fi
    done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find . \( -name '*.cpp' -o -name '*.h' \) -print0)

# tsort names the folders of a loop on its error stream and fails.
sort -u "$edges" | tsort >/dev/null || status=1
exit $status

#!/usr/bin/env bash
# Lists the product's functions longer than a limit, longest first.
#   tools/long_functions.sh [limit in lines, default 40]
# Prints "lines function file:line" for each function over the limit, then
# "N functions over LIMIT lines". A function's lines run from the first line
# of its declaration to its closing brace; a lambda counts as part of the
# function it sits in, and a function in a header is counted once however
# many sources include it. Needs clang-query and build/compile_commands.json
# (the dev preset writes it: cmake --preset dev).
set -euo pipefail
cd "$(dirname "$0")/.."
limit="${1:-40}"
product='door|doorio|editor|common|platform|tools/natal_host'

if [ ! -f build/compile_commands.json ]; then
  echo "long_functions.sh: no build/compile_commands.json; run cmake --preset dev" >&2
  exit 1
fi

mapfile -t sources < <(git ls-files -- '*.cc' | grep -E "^($product)/")

# Functions as written: no template instantiations, nothing the compiler
# declared, no lambda's own call operator. Each match's dump starts with a
# line "FunctionDecl ... <file:L:C, line:L:C>". One clang-query per source:
# clang-query 14 crashes on long lists of them (and dumping in the
# IgnoreUnlessSpelledInSource mode).
matcher="functionDecl(isDefinition(), unless(isImplicit()), unless(isDefaulted()),
  unless(isDeleted()), unless(isInstantiated()),
  unless(cxxMethodDecl(ofClass(cxxRecordDecl(isLambda())))),
  isExpansionInFileMatching(\"$PWD/($product)/\"))"
dumps="$(mktemp -d)"
trap 'rm -rf "$dumps"' EXIT
printf '%s\n' "${sources[@]}" |
  xargs -P "$(nproc)" -I{} sh -c 'clang-query -p build \
    -c "set output dump" \
    -c "match $1" "$2" > "$3/$(echo "$2" | tr / _)" 2>&1 ||
    { echo "long_functions.sh: clang-query failed on $2" >&2; exit 255; }' \
    query "$matcher" {} "$dumps"

cat "$dumps"/* |
  awk -v root="$PWD/" '
    /^(Function|CXXMethod|CXXConstructor|CXXDestructor|CXXConversion)Decl / {
      if (!match($0, /<[^<>]*:[0-9]+:[0-9]+, (line:[0-9]+:[0-9]+|col:[0-9]+)>/)) next
      range = substr($0, RSTART + 1, RLENGTH - 2)
      split(range, ends, ", ")
      n = split(ends[1], begin, ":")
      file = begin[1]
      for (i = 2; i < n - 1; i++) file = file ":" begin[i]
      first = begin[n - 1]
      last = first
      if (ends[2] ~ /^line:/) { split(ends[2], end, ":"); last = end[2] }
      # The name is the last word before the quoted type.
      head = substr($0, RSTART + RLENGTH, index($0, "\x27") - RSTART - RLENGTH)
      words = split(head, word, " ")
      name = word[words]
      sub(root, "", file)
      key = file ":" first
      if (key in seen) next
      seen[key] = 1
      print last - first + 1, name, key
    }' |
  sort -k1,1nr -k3 |
  awk -v limit="$limit" '
    $1 > limit { print; over++ }
    END { printf "%d functions over %d lines\n", over, limit }'

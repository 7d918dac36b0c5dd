#!/usr/bin/env bash
# Compares the functions the public header declares with what the shared
# library exports, and checks that every export carries the version node;
# any difference fails.
#
#   check_exports.sh <header> <library> <version node>
set -euo pipefail
header=$1
library=$2
node=$3
# Declarations start with MV_API; this leaves out the handle types' destructors.
declared=$(grep -E '^MV_API' "$header" | grep -oE '\bmv_[a-z_0-9]+\(' | tr -d '(' | sort -u)
# The version node itself shows as an absolute symbol; the functions as
# name@@node.
symbols=$(nm -D --defined-only "$library" | awk '$2 != "A" {print $3}')
unversioned=$(grep -v "@@$node\$" <<<"$symbols" || true)
if [ -n "$unversioned" ]; then
  echo "exported without the version node $node:" >&2
  echo "$unversioned" >&2
  exit 1
fi
exported=$(sed 's/@.*//' <<<"$symbols" | sort -u)
if [ "$declared" != "$exported" ]; then
  diff <(echo "$declared") <(echo "$exported") || true
  echo "exported symbols differ from the header's functions" >&2
  exit 1
fi
echo "$(echo "$exported" | wc -l) functions exported under $node"

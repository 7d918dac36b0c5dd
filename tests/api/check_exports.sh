#!/usr/bin/env bash
# Compares the functions the public header declares with what the shared
# library exports; any difference fails.
set -euo pipefail
header=$1
library=$2
# Declarations start with MV_API; this leaves out the handle types' destructors.
declared=$(grep -E '^MV_API' "$header" | grep -oE '\bmv_[a-z_0-9]+\(' | tr -d '(' | sort -u)
exported=$(nm -D --defined-only "$library" | awk '{print $3}' | sort -u)
if [ "$declared" != "$exported" ]; then
  diff <(echo "$declared") <(echo "$exported") || true
  echo "exported symbols differ from the header's functions" >&2
  exit 1
fi
echo "$(echo "$exported" | wc -l) functions exported"

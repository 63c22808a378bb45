#!/usr/bin/env bash
# Builds the SQL join extractor's libFuzzer target (clang, ASan + UBSan) and runs it for a
# bounded time from the committed seed corpus. Fails on any crash, leak, hang or sanitizer report.
set -euo pipefail
cd "$(dirname "$0")/../.."

seconds="${QSA_FUZZ_SECONDS:-60}"
cmake --preset fuzz
cmake --build --preset fuzz -j"$(nproc)" --target sql_lineage_fuzz

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# New inputs go to the scratch directory; the committed corpus is only read.
mkdir -p "$work/corpus"
(cd "$work" &&
  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
    "$OLDPWD/build/fuzz/fuzz/sql_lineage/sql_lineage_fuzz" \
    -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -max_len=65536 \
    -dict="$OLDPWD/fuzz/sql_lineage/sql.dict" -print_final_stats=1 \
    "$work/corpus" "$OLDPWD/fuzz/sql_lineage/corpus")

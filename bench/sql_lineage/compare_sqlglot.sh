#!/usr/bin/env bash
# Compares the join extractor's throughput (through sql_lineage_harness) with Debian's
# python3-sqlglot parsing the same texts: the benchmark corpus and one generated large statement.
# Not run by CI. Needs a build with the harness (e.g. `cmake --preset ci && cmake --build
# --preset ci --target sql_lineage_harness`) and, for the comparison, `apt-get install
# python3-sqlglot` (Debian's /usr/bin/python3 is used, as the package installs there).
#
# Usage: bench/sql_lineage/compare_sqlglot.sh [build-dir] [joins-in-large-statement]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="${1:-$root/build/ci}"
joins="${2:-2000}"
harness="$build/bench/sql_lineage/sql_lineage_harness"
python="${PYTHON:-/usr/bin/python3}"
[[ -x "$harness" ]] || { echo "compare_sqlglot: no harness at $harness; build it first" >&2; exit 2; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The large statement: the same shape as the Google Benchmark's generated one.
"$python" - "$joins" >"$work/large.jsonl" <<'PY'
import json, sys
n = int(sys.argv[1])
sql = ("WITH base AS (SELECT b.id, b.ref_id FROM raw.base b JOIN raw.base_ext e ON e.id = b.id)\n"
       "SELECT t0.id, COUNT(*) AS n, SUM(t0.amount::number(18,2)) AS total\nFROM base t0")
for i in range(1, n + 1):
    sql += (f"\nLEFT JOIN sales.table_{i} t{i} ON t{i}.parent_id = t{i-1}.id"
            f" AND t{i}.attrs:kind::string = 'x'"
            f" AND t{i}.region IN (SELECT r.code FROM ref.regions r WHERE r.active)")
for i in range(n // 10):
    sql += f", dim.lookup_{i} d{i}"
sql += "\nWHERE t0.flag = TRUE"
for i in range(n // 10):
    sql += f"\n  AND d{i}.key = t{i * 10}.key"
sql += "\nGROUP BY 1 ORDER BY total DESC LIMIT 100"
print(json.dumps({"id": "large", "sql": sql, "default_db": "db", "default_schema": "sch",
                  "platform_instance": None}))
PY

harness_rate() {
  # Repeats the input so that the timed part is long enough to measure.
  local input="$1" repeat="$2"
  for ((i = 0; i < repeat; i++)); do cat "$input"; done >"$work/repeated.jsonl"
  "$harness" <"$work/repeated.jsonl" 2>&1 >/dev/null | sed -n 's/.*: \([0-9.]*\) MB\/s$/\1/p'
}

sqlglot_rate() {
  "$python" - "$1" <<'PY' 2>/dev/null || echo "n/a"
import json, sys, time
import sqlglot
texts = [json.loads(line)["sql"] for line in open(sys.argv[1]) if line.strip()]
size = sum(len(t.encode()) for t in texts)
sys.setrecursionlimit(100000)
start = time.perf_counter()
for text in texts:
    try:
        sqlglot.parse(text, read="snowflake")
    except Exception:
        pass  # a text sqlglot rejects still took its time
print(f"{size / (time.perf_counter() - start) / 1e6:.3f}")
PY
}

printf '%-28s %14s %14s %8s\n' "input" "harness MB/s" "sqlglot MB/s" "ratio"
for name in corpus large; do
  if [[ $name == corpus ]]; then input="$here/corpus.jsonl"; repeat=200; else input="$work/large.jsonl"; repeat=5; fi
  ours="$(harness_rate "$input" "$repeat")"
  theirs="$(sqlglot_rate "$input")"
  ratio="n/a"
  if [[ $theirs != n/a ]]; then ratio="$("$python" -c "print(f'{$ours / $theirs:.0f}x')")"; fi
  printf '%-28s %14s %14s %8s\n' "$name ($(wc -c <"$input") bytes)" "$ours" "$theirs" "$ratio"
done

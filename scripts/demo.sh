#!/usr/bin/env bash
# The service's main job, end to end on one machine: starts stand-ins for the metadata catalogue,
# the Snowflake account (with Cortex Analyst) and the LLM, runs quarrix-semantic-agent against
# them with an MLflow file store in a temporary directory, asks run_cortex_analyst one question
# over MCP on stdio, prints the answer, and stops everything.
#
#   scripts/demo.sh ["question"]
#
# QSA_BUILD_PRESET (default ci) picks the CMake preset that is built when needed, QSA_BUILD_JOBS
# the build's parallel jobs (default: all processors).
# The semantic model is built from the catalogue (QSA_DEMO_MODEL=generated, the default);
# QSA_DEMO_MODEL=fixed uses scripts/demo/retail_model.yaml through CORTEX_HARDCODED_MODEL_FILE.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
preset=${QSA_BUILD_PRESET:-ci}
build="$root/build/$preset"
question=${1:-"What is the revenue by loyalty tier?"}
mode=${QSA_DEMO_MODEL:-generated}

agent="$build/src/quarrix_semantic_agent/quarrix-semantic-agent"
warehouse="$build/testing/warehouse/warehouse-stand-in"
catalogue="$build/testing/catalogue/catalogue-stand-in"
llm="$build/testing/llm/llm-stand-in"

if [[ ! -f "$build/CMakeCache.txt" ]]; then
  cmake --preset "$preset" >&2
fi
cmake --build --preset "$preset" -j"${QSA_BUILD_JOBS:-$(nproc)}" \
  --target quarrix-semantic-agent warehouse-stand-in catalogue-stand-in llm-stand-in >&2

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qsa-demo-XXXXXX")
pids=()
cleanup() {
  exec 4>&- 5>&- 2>/dev/null || true
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$tmp"
}
trap cleanup EXIT

# The first line that a started stand-in prints: its address.
first_line() {
  local file=$1 name=$2
  for _ in $(seq 1 200); do
    if [[ -s "$file" ]]; then
      head -n 1 "$file"
      return 0
    fi
    sleep 0.05
  done
  echo "demo: the $name did not start; its log:" >&2
  cat "$tmp/$name.log" >&2 || true
  return 1
}

python3 - "$tmp/retail.sqlite" scripts/demo/retail.sql <<'PY'
import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as db:
    db.executescript(open(sys.argv[2]).read())
PY

# A password made for this run only.
password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
"$warehouse" --make-cert --cert "$tmp/cert.pem" --key "$tmp/key.pem" --data "$tmp/retail.sqlite" \
  --account demo-account --user demo --password "$password" \
  --cortex-reply scripts/demo/cortex_reply.json >"$tmp/warehouse.out" 2>"$tmp/warehouse.log" &
pids+=($!)
warehouse_url=$(first_line "$tmp/warehouse.out" warehouse)

"$catalogue" 0 testing/catalogue/fixtures/retail.json >"$tmp/catalogue.out" 2>"$tmp/catalogue.log" &
pids+=($!)
catalogue_url=$(first_line "$tmp/catalogue.out" catalogue)
catalogue_url=${catalogue_url#listening on }

# The LLM stand-in serves until its input closes; the demo holds that input open on fd 4.
mkfifo "$tmp/llm.in"
"$llm" 0 scripts/demo/llm_script.json <"$tmp/llm.in" >"$tmp/llm.out" 2>"$tmp/llm.log" &
pids+=($!)
exec 4>"$tmp/llm.in"
llm_url=$(first_line "$tmp/llm.out" llm)

settings=(
  "PATH=$PATH"
  "HOME=${HOME:-$tmp}"
  "QSA_LOG_LEVEL=${QSA_LOG_LEVEL:-info}"
  "QUARRIX_SERVER_URL=$catalogue_url"
  "OPENAI_BASE_URL=$llm_url"
  "OPENAI_API_KEY=demo-key"
  "MLFLOW_TRACKING_URI=$tmp/mlruns"
  "SNOWFLAKE__CONNECTION__ACCOUNT_ID=demo-account"
  "SNOWFLAKE__CONNECTION__USERNAME=demo"
  "SNOWFLAKE__CONNECTION__PASSWORD=$password"
  "SNOWFLAKE__CONNECTION__DATABASE=RETAIL"
  "SNOWFLAKE__CONNECTION__SCHEMA=PUBLIC"
  "SNOWFLAKE__CONNECTION__HOST=${warehouse_url#https://}"
  "SNOWFLAKE__CONNECTION__CA_FILE=$tmp/cert.pem"
)
if [[ -n "${QSA_TOKENIZER_DATA_DIR:-}" ]]; then
  settings+=("QSA_TOKENIZER_DATA_DIR=$QSA_TOKENIZER_DATA_DIR")
fi
if [[ $mode == fixed ]]; then
  settings+=("CORTEX_HARDCODED_MODEL_FILE=$root/scripts/demo/retail_model.yaml")
fi

# The client's side of the session: initialize, initialized, one tools/call; the input stays open
# until the call's answer is out, since the end of input cancels the calls in flight.
messages=$(python3 - "$question" <<'PY'
import json, sys
urn = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public.{},PROD)"
for message in [
    {"jsonrpc": "2.0", "id": 1, "method": "initialize",
     "params": {"protocolVersion": "2025-11-25", "capabilities": {},
                "clientInfo": {"name": "demo", "version": "1.0"}}},
    {"jsonrpc": "2.0", "method": "notifications/initialized"},
    {"jsonrpc": "2.0", "id": 2, "method": "tools/call",
     "params": {"name": "run_cortex_analyst",
                "arguments": {"query": sys.argv[1],
                              "candidate_urns": [urn.format("orders"), urn.format("customers")]}}},
]:
    print(json.dumps(message))
PY
)

echo "demo: asking run_cortex_analyst: $question" >&2
status=0
mkfifo "$tmp/agent.in"
(cd "$tmp" && exec env -i "${settings[@]}" "$agent") <"$tmp/agent.in" >"$tmp/agent.out" \
  2>"$tmp/agent.log" &
agent_pid=$!
exec 5>"$tmp/agent.in"
# An agent that stopped at start-up has closed its input: report its status, not a broken pipe.
trap '' PIPE
printf '%s\n' "$messages" >&5 || true
while ! grep -q '"id":2,' "$tmp/agent.out" && kill -0 "$agent_pid" 2>/dev/null; do sleep 0.1; done
exec 5>&-
wait "$agent_pid" || status=$?
sed 's/^/  agent: /' "$tmp/agent.log" >&2
traces=$(find "$tmp/mlruns" -name traces.json 2>/dev/null | wc -l)
echo "demo: MLflow recorded $traces trace(s) of model builds" >&2
if [[ $status -ne 0 ]]; then
  echo "demo: quarrix-semantic-agent ended with status $status" >&2
  exit "$status"
fi

python3 - "$tmp/agent.out" <<'PY'
import json, sys
answers = {m.get("id"): m for m in map(json.loads, open(sys.argv[1]))}
reply = answers.get(2)
if reply is None or "error" in reply:
    sys.exit("demo: no answer to the tool call: %s" % json.dumps(reply))
result = reply["result"]
if result.get("isError"):
    sys.exit("demo: " + result["content"][0]["text"])
answer = result.get("structuredContent") or json.loads(result["content"][0]["text"])
print("Answer:", answer["text"])
print("SQL:   ", answer["sql"])
rows = answer["results"] or []
if rows:
    columns = list(rows[0])
    widths = [max(len(c), *(len(json.dumps(r[c]) if not isinstance(r[c], str) else r[c]) for r in rows)) for c in columns]
    cell = lambda v: v if isinstance(v, str) else json.dumps(v)
    print("  ".join(c.ljust(w) for c, w in zip(columns, widths)))
    for r in rows:
        print("  ".join(cell(r[c]).ljust(w) for c, w in zip(columns, widths)))
PY

#!/usr/bin/env bash
# Connections opened and the agent's own CPU time per tool call, against the demo's stand-ins
# (Snowflake account with Cortex Analyst, metadata catalogue, LLM), each keeping connections
# open like the real services do.
#
#   bench/session/connection_bench.sh [calls]
#
# QSA_AGENT names the agent executable to measure (default: the ci build's); QSA_AGENT_BEFORE
# names another one (an older build) to measure the same way for comparison. Each agent runs
# twice, with no call and with `calls` sequential tool calls (default 10); the figures per call
# are the differences divided by `calls`, so start-up and shutdown are left out.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
calls=${1:-10}
build="$root/build/ci"
agent=${QSA_AGENT:-$build/src/quarrix_semantic_agent/quarrix-semantic-agent}
warehouse="$build/testing/warehouse/warehouse-stand-in"
catalogue="$build/testing/catalogue/catalogue-stand-in"
llm="$build/testing/llm/llm-stand-in"
for program in "$agent" "$warehouse" "$catalogue" "$llm"; do
  [[ -x $program ]] || { echo "bench: $program is missing; build the ci preset first" >&2; exit 1; }
done

tmp=$(mktemp -d "${TMPDIR:-/tmp}/qsa-bench-XXXXXX")
pids=()
llm_pid=
stop_stand_ins() {
  # The LLM stand-in ends (and reports) when its input closes.
  exec 4>&-
  if [[ -n $llm_pid ]]; then wait "$llm_pid" 2>/dev/null || true; fi
  llm_pid=
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  pids=()
}
trap 'stop_stand_ins; [[ -n ${QSA_BENCH_KEEP:-} ]] || rm -rf "$tmp"' EXIT

first_line() {
  for _ in $(seq 1 200); do
    if [[ -s $1 ]]; then
      head -n 1 "$1"
      return 0
    fi
    sleep 0.05
  done
  echo "bench: a stand-in did not start" >&2
  return 1
}

python3 - "$tmp/retail.sqlite" scripts/demo/retail.sql <<'PY'
import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as db:
    db.executescript(open(sys.argv[2]).read())
PY

export QSA_STAND_IN_KEEP_ALIVE=30 QSA_STAND_IN_STATS=1

# Runs `agent` with `n` tool calls against fresh stand-ins; prints "cpu_seconds connections".
measure() {
  local agent=$1 n=$2 run="$tmp/run-$RANDOM"
  mkdir -p "$run"
  local password
  password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
  local replies=()
  for _ in $(seq 1 $((n + 1))); do replies+=(--cortex-reply scripts/demo/cortex_reply.json); done
  "$warehouse" --make-cert --cert "$run/cert.pem" --key "$run/key.pem" --data "$tmp/retail.sqlite" \
    --account demo-account --user demo --password "$password" "${replies[@]}" \
    >"$run/warehouse.out" 2>"$run/warehouse.log" &
  pids+=($!)
  local warehouse_url catalogue_url llm_url
  warehouse_url=$(first_line "$run/warehouse.out")
  "$catalogue" 0 testing/catalogue/fixtures/retail.json >"$run/catalogue.out" 2>"$run/catalogue.log" &
  pids+=($!)
  catalogue_url=$(first_line "$run/catalogue.out")
  catalogue_url=${catalogue_url#listening on }
  mkfifo "$run/llm.in"
  "$llm" 0 scripts/demo/llm_script.json <"$run/llm.in" >"$run/llm.out" 2>"$run/llm.log" &
  llm_pid=$!
  exec 4>"$run/llm.in"
  llm_url=$(first_line "$run/llm.out")

  (cd "$run" && env -i PATH="$PATH" HOME="$run" QSA_LOG_LEVEL=warning \
    QUARRIX_SERVER_URL="$catalogue_url" OPENAI_BASE_URL="$llm_url" OPENAI_API_KEY=bench-key \
    MLFLOW_TRACKING_URI="$run/mlruns" SNOWFLAKE__CONNECTION__ACCOUNT_ID=demo-account \
    SNOWFLAKE__CONNECTION__USERNAME=demo SNOWFLAKE__CONNECTION__PASSWORD="$password" \
    SNOWFLAKE__CONNECTION__DATABASE=RETAIL SNOWFLAKE__CONNECTION__SCHEMA=PUBLIC \
    SNOWFLAKE__CONNECTION__HOST="${warehouse_url#https://}" \
    SNOWFLAKE__CONNECTION__CA_FILE="$run/cert.pem" \
    ${QSA_TOKENIZER_DATA_DIR:+QSA_TOKENIZER_DATA_DIR="$QSA_TOKENIZER_DATA_DIR"} \
    python3 - "$agent" "$n" >"$run/cpu" 2>"$run/agent.log" <<'PY'
import json, os, subprocess, sys
agent, calls = sys.argv[1], int(sys.argv[2])
urn = "urn:quarrix:dataset:(urn:quarrix:dataPlatform:snowflake,retail.public.{},PROD)"
p = subprocess.Popen([agent], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
def ask(message):
    p.stdin.write(json.dumps(message) + "\n")
    p.stdin.flush()
    while True:
        answer = json.loads(p.stdout.readline())
        if answer.get("id") == message["id"]:
            return answer
ask({"jsonrpc": "2.0", "id": 0, "method": "initialize",
     "params": {"protocolVersion": "2025-11-25", "capabilities": {},
                "clientInfo": {"name": "bench", "version": "1"}}})
p.stdin.write(json.dumps({"jsonrpc": "2.0", "method": "notifications/initialized"}) + "\n")
for i in range(calls):
    answer = ask({"jsonrpc": "2.0", "id": i + 1, "method": "tools/call",
                  "params": {"name": "run_cortex_analyst",
                             "arguments": {"query": "What is the revenue by loyalty tier?",
                                           "candidate_urns": [urn.format("orders"),
                                                              urn.format("customers")]}}})
    if answer["result"].get("isError"):
        sys.exit("bench: the tool call failed: " + answer["result"]["content"][0]["text"])
p.stdin.close()
_, status, usage = os.wait4(p.pid, 0)
print(usage.ru_utime + usage.ru_stime)
PY
  )
  stop_stand_ins
  for name in warehouse catalogue llm; do
    sed -n "s/^[^ ]*: \(.* connections\)$/  $n calls, $name: \1/p" "$run/$name.log" >&2
  done
  local connections
  connections=$(cat "$run/warehouse.log" "$run/catalogue.log" "$run/llm.log" |
    sed -n 's/.* requests on \([0-9]*\) connections$/\1/p' | awk '{ s += $1 } END { print s + 0 }')
  echo "$(cat "$run/cpu") $connections"
}

report() {
  local label=$1 agent=$2
  local idle busy
  idle=$(measure "$agent" 0)
  busy=$(measure "$agent" "$calls")
  python3 - "$label" "$calls" "$idle" "$busy" <<'PY'
import sys
label, calls = sys.argv[1], int(sys.argv[2])
idle_cpu, idle_conn = map(float, sys.argv[3].split())
busy_cpu, busy_conn = map(float, sys.argv[4].split())
print(f"{label}: {calls} calls: {busy_conn:.0f} connections in all ({idle_conn:.0f} without calls), "
      f"{(busy_conn - idle_conn) / calls:.1f} per call; agent CPU {busy_cpu:.3f} s "
      f"({idle_cpu:.3f} s without calls), {1000 * (busy_cpu - idle_cpu) / calls:.1f} ms per call")
PY
}

if [[ -n ${QSA_AGENT_BEFORE:-} ]]; then report before "$QSA_AGENT_BEFORE"; fi
report after "$agent"

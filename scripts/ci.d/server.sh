#!/usr/bin/env bash
# The agent as its users meet it: the demo (the README's main job) must answer, and the official
# MCP TypeScript SDK client (npm @modelcontextprotocol/sdk, strict schemas) must accept a whole
# session with the agent against the warehouse stand-in.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build/ci
readonly SDK="@modelcontextprotocol/sdk@1.32.2"

out=$(bash scripts/demo.sh "What is the revenue by loyalty tier?" 2>/dev/null)
echo "$out"
grep -q '^Answer: ' <<<"$out"
grep -q '^gold ' <<<"$out"

cache_dir="${QSA_NPM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quarrix-semantic-agent}/npm-mcp-sdk"
if [[ ! -f "$cache_dir/node_modules/@modelcontextprotocol/sdk/package.json" ]]; then
  mkdir -p "$cache_dir"
  npm install --prefix "$cache_dir" --no-save --no-audit --no-fund --ignore-scripts "$SDK" >&2
fi

tmp=$(mktemp -d)
warehouse_pid=""
cleanup() {
  if [[ -n "$warehouse_pid" ]]; then kill "$warehouse_pid" 2>/dev/null || true; fi
  rm -rf "$tmp"
}
trap cleanup EXIT
python3 - "$tmp/retail.sqlite" scripts/demo/retail.sql <<'PY'
import sqlite3, sys
with sqlite3.connect(sys.argv[1]) as db:
    db.executescript(open(sys.argv[2]).read())
PY
password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
"$build/testing/warehouse/warehouse-stand-in" --make-cert --cert "$tmp/cert.pem" --key "$tmp/key.pem" \
  --data "$tmp/retail.sqlite" --account conformance --user demo --password "$password" \
  --cortex-reply scripts/demo/cortex_reply.json >"$tmp/warehouse.out" 2>/dev/null &
warehouse_pid=$!
for _ in $(seq 1 200); do [[ -s "$tmp/warehouse.out" ]] && break; sleep 0.05; done
url=$(head -n 1 "$tmp/warehouse.out")

AGENT_ENV=$(python3 - "$url" "$tmp" "$password" "$root" <<'PY'
import json, sys
import os
url, tmp, password, root = sys.argv[1:]
tokenizer = {k: v for k, v in os.environ.items() if k == "QSA_TOKENIZER_DATA_DIR"}
print(json.dumps({
    **tokenizer,
    "PATH": "/usr/bin:/bin",
    "QUARRIX_SERVER_URL": "http://127.0.0.1:9",
    "MLFLOW_TRACKING_URI": tmp + "/mlruns",
    "QSA_LOG_LEVEL": "warning",
    "CORTEX_HARDCODED_MODEL_FILE": root + "/scripts/demo/retail_model.yaml",
    "SNOWFLAKE__CONNECTION__ACCOUNT_ID": "conformance",
    "SNOWFLAKE__CONNECTION__USERNAME": "demo",
    "SNOWFLAKE__CONNECTION__PASSWORD": password,
    "SNOWFLAKE__CONNECTION__HOST": url.removeprefix("https://"),
    "SNOWFLAKE__CONNECTION__CA_FILE": tmp + "/cert.pem",
}))
PY
)
cp scripts/mcp_conformance.mjs "$cache_dir/"
AGENT_ENV="$AGENT_ENV" node "$cache_dir/mcp_conformance.mjs" "$root/$build/src/quarrix_semantic_agent/quarrix-semantic-agent"

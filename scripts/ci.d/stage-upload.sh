#!/usr/bin/env bash
# Stage-upload cross-check: for each stage kind (local, S3, GCS with a token and with presigned
# URLs, Azure) the official Node driver (npm snowflake-sdk@3.4.1) and this project's client run
# the same PUT against the warehouse stand-in and its store stand-in; the store stand-ins must accept
# both, and both uploads must decrypt (with Node's crypto) and unzip to the source file with the
# same metadata keys. QSA_STAGE_KINDS (e.g. "S3 AZURE") limits the run to some kinds.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
build=build/ci
bash scripts/install.d/snowflake-sdk.sh
sdk_dir="${QSA_NPM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quarrix-semantic-agent}/npm-snowflake-sdk"
cmake --build --preset ci -j"$(nproc)" --target warehouse-stand-in stage-put >/dev/null

tmp=$(mktemp -d)
warehouse_pid=""
stop_warehouse() {
  if [[ -n "$warehouse_pid" ]]; then
    kill "$warehouse_pid" 2>/dev/null || true
    wait "$warehouse_pid" 2>/dev/null || true
    warehouse_pid=""
  fi
}
cleanup() {
  stop_warehouse
  rm -rf "$tmp"
}
trap cleanup EXIT

mkdir -p "$tmp/src"
python3 - "$tmp/src/model.yaml" <<'PY'
import random, sys
random.seed(7)
lines = ["name: crosscheck", "tables:"]
lines += [f"  - name: t{i}  # {random.random()}" for i in range(400)]
open(sys.argv[1], "w").write("\n".join(lines) + "\n")
PY
password=$(od -An -tx1 -N12 /dev/urandom | tr -d ' \n')
master_key=$(head -c 32 /dev/urandom | base64)

for kind in ${QSA_STAGE_KINDS:-LOCAL_FS S3 GCS GCS_PRESIGNED AZURE}; do
  run="$tmp/$kind"
  mkdir -p "$run/dump" "$run/local"
  flags=(--stage-kind "${kind%_PRESIGNED}" --stage-master-key "$master_key" --stage-dump "$run/dump")
  [[ "$kind" == GCS_PRESIGNED ]] && flags+=(--gcs-presigned)
  "$build/testing/warehouse/warehouse-stand-in" --make-cert --cert "$run/cert.pem" \
    --key "$run/key.pem" --account crosscheck --user tester --password "$password" \
    --stage-dir "$run/local" "${flags[@]}" >"$run/warehouse.out" 2>"$run/warehouse.err" &
  warehouse_pid=$!
  for _ in $(seq 1 200); do [[ -s "$run/warehouse.out" ]] && break; sleep 0.05; done
  url=$(head -n 1 "$run/warehouse.out")
  [[ "$url" == https://* ]] || { cat "$run/warehouse.err" >&2; exit 1; }

  node_rows=$(SNOWFLAKE_SDK_DIR="$sdk_dir" NODE_EXTRA_CA_CERTS="$run/cert.pem" \
    SNOWFLAKE_DISABLE_PLATFORM_DETECTION=true SF_TELEMETRY_DISABLE_CONNECTION_SHAPE=true \
    STAGE_ACCESS_URL="$url" STAGE_ACCOUNT=crosscheck STAGE_USER=tester STAGE_PASSWORD="$password" \
    node scripts/stage_crosscheck.mjs put "PUT 'file://$tmp/src/model.yaml' '@node_stage/models'")
  our_rows=$(STAGE_PUT_PASSWORD="$password" "$build/testing/stores/stage-put" \
    --host "${url#https://}" --ca-file "$run/cert.pem" --account crosscheck --user tester \
    "PUT 'file://$tmp/src/model.yaml' '@our_stage/models'")
  echo "$kind: node: $node_rows" >&2
  echo "$kind: ours: $our_rows" >&2
  for rows in "$node_rows" "$our_rows"; do
    grep -q '"status":"UPLOADED"' <<<"$rows"
    grep -q '"target":"model.yaml.gz"' <<<"$rows"
  done
  dir="$run/dump"
  [[ "$kind" == LOCAL_FS ]] && dir="$run/local"
  node scripts/stage_crosscheck.mjs verify "${kind%_PRESIGNED}" "$master_key" \
    "$tmp/src/model.yaml" "$dir" model.yaml.gz
  stop_warehouse
done
echo "stage upload: the official driver and this client agree for every stage kind" >&2

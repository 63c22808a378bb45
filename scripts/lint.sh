#!/usr/bin/env bash
# Grep lint: stdout belongs to the MCP transport, and curl stays behind src/http/.
set -euo pipefail
cd "$(dirname "$0")/.."
status=0

# Only the MCP transport and the entry point write to stdout in the service.
if grep -rnE '\bstd::cout\b|\bprintf\(|\bputs\(|[^a-z_]stdout\b' src \
    --include='*.cpp' --include='*.h' \
    | grep -vE '^[^:]+:[0-9]+:\s*//' \
    | grep -vE '^src/mcp/|^src/quarrix_semantic_agent/main\.cpp:'; then
  echo "lint: only the MCP transport may write to stdout (see above)" >&2
  status=1
fi

if grep -rln 'curl/curl.h' src testing tests bench | grep -v '^src/http/'; then
  echo "lint: curl.h is included outside src/http/ (see above)" >&2
  status=1
fi
exit $status

#!/usr/bin/env bash
# Lint: stdout belongs to the MCP transport, curl stays behind src/http/, every tracked C++ file is
# formatted by clang-format, and src/ passes the project's .clang-tidy checks. The tidy step reads
# the compile commands of a configured build (build/ci by default; first argument to choose
# another, or QSA_LINT_SKIP_TIDY=1 to skip it where no build exists).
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
mapfile -t cxx_files < <(git ls-files '*.cpp' '*.h')
if ! clang-format --dry-run --Werror "${cxx_files[@]}"; then
  echo "lint: files above are not formatted (clang-format -i <file>)" >&2
  status=1
fi

if [[ "${QSA_LINT_SKIP_TIDY:-0}" != 1 ]]; then
  build_dir="${1:-build/ci}"
  if [[ ! -f "$build_dir/compile_commands.json" ]]; then
    echo "lint: no $build_dir/compile_commands.json; configure the build first" >&2
    exit 1
  fi
  tidy_log="$(mktemp)"
  run-clang-tidy -quiet -p "$build_dir" -j "$(nproc)" "$PWD/src/" >"$tidy_log" 2>&1 || true
  if grep -E '(warning|error):' "$tidy_log" >&2; then
    echo "lint: clang-tidy findings above" >&2
    status=1
  fi
  rm -f "$tidy_log"
fi
exit $status

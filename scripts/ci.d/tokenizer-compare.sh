#!/usr/bin/env bash
# Counts the tokenizer test files with the CI build and with the npm tiktoken package side by
# side: fails when a count differs, and logs both throughputs.
set -euo pipefail
cd "$(dirname "$0")/../.."
cache_dir="${QSA_NPM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quarrix-semantic-agent}"
if [[ ! -f "$cache_dir/npm-tiktoken/node_modules/tiktoken/package.json" ]]; then
  npm install --prefix "$cache_dir/npm-tiktoken" --no-save --no-audit --no-fund --ignore-scripts \
    tiktoken@1.0.22 >&2
fi
QSA_NPM_CACHE_DIR="$cache_dir" node bench/tokenizer/compare_with_tiktoken.js --seconds 0.3 \
  --bin build/ci/bench/tokenizer/token_count_files tests/data/tokenizer/files/*

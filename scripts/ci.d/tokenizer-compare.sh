#!/usr/bin/env bash
# Counts the tokenizer test files with the CI build and with the npm tiktoken package side by
# side: fails when a count differs, and logs both throughputs.
set -euo pipefail
cd "$(dirname "$0")/../.."
node bench/tokenizer/compare_with_tiktoken.js --seconds 0.3 \
  --bin build/ci/bench/tokenizer/token_count_files tests/data/tokenizer/files/*

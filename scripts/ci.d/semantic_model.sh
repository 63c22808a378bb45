#!/usr/bin/env bash
# The semantic model command-line program: every form of the sample files, and exit status 1 with
# the error on stderr for a file that does not validate.
set -euo pipefail
cd "$(dirname "$0")/../.."
cli=build/ci/bench/semantic_model/semantic_model_cli
data=tests/data/semantic_model
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

for input in "$data"/*.yaml; do
  case "$input" in *.expected.yaml) continue ;; esac
  stem="${input%.yaml}"
  "$cli" --yaml "$input" | diff -u "$stem.expected.yaml" -
  "$cli" --json-indent "$input" | diff -u "$stem.expected.json" -
  compact="$("$cli" --json "$input")"
  [[ "$compact" == '{"name":'* && "$compact" != *$'\n'* ]]
done

printf 'name: m\ntables: [{name: t}]\n' >"$tmp/bad.yaml"
if "$cli" --json "$tmp/bad.yaml" >"$tmp/out" 2>"$tmp/err"; then
  echo "semantic_model_cli accepted an invalid model" >&2
  exit 1
fi
grep -q 'tables.0.base_table: field required' "$tmp/err"
[[ ! -s "$tmp/out" ]]
echo "semantic model: command-line checks passed" >&2

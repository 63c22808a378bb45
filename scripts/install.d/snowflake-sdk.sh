#!/usr/bin/env bash
# Installs the official Snowflake Node driver (npm snowflake-sdk@3.4.1), the client that the
# stage-upload cross-check runs against the warehouse stand-in and the store stand-ins.
# Idempotent: does nothing when that version is already installed.
#
# QSA_NPM_CACHE_DIR  where npm packages are kept (default: ~/.cache/quarrix-semantic-agent)
set -euo pipefail

readonly PACKAGE="snowflake-sdk@3.4.1"
cache_dir="${QSA_NPM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quarrix-semantic-agent}/npm-snowflake-sdk"
manifest="$cache_dir/node_modules/snowflake-sdk/package.json"

if [[ -f "$manifest" ]] && grep -q '"version": "3.4.1"' "$manifest"; then
  exit 0
fi
if ! command -v npm >/dev/null; then
  sudo_apt=""
  if [[ $(id -u) -ne 0 ]]; then sudo_apt="sudo"; fi
  $sudo_apt apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_apt apt-get install -y --no-install-recommends npm
fi
echo "snowflake-sdk: installing npm $PACKAGE into $cache_dir" >&2
mkdir -p "$cache_dir"
npm install --prefix "$cache_dir" --no-save --no-audit --no-fund --ignore-scripts "$PACKAGE" >&2

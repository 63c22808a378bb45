#!/usr/bin/env bash
# Installs the official MCP TypeScript SDK (npm @modelcontextprotocol/sdk), the client that the
# end-to-end tests drive the agent with, into the npm cache directory.
# Idempotent: does nothing when that version is already installed.
#
# QSA_NPM_CACHE_DIR  where npm packages are installed (default: ~/.cache/quarrix-semantic-agent)
set -euo pipefail

readonly PACKAGE="@modelcontextprotocol/sdk"
readonly VERSION="1.32.2"

cache_dir="${QSA_NPM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quarrix-semantic-agent}/npm-mcp-sdk"
manifest="$cache_dir/node_modules/$PACKAGE/package.json"

if [[ -f "$manifest" ]] && grep -q "\"version\": \"$VERSION\"" "$manifest"; then
  exit 0
fi

echo "mcp-sdk: installing npm $PACKAGE@$VERSION into $cache_dir" >&2
# Debian ships npm apart from nodejs; Node.js builds that bundle npm conflict with that package,
# so it is installed only when the command is missing.
if ! command -v npm >/dev/null; then
  sudo_apt=""
  if [[ $(id -u) -ne 0 ]]; then sudo_apt="sudo"; fi
  $sudo_apt apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_apt apt-get install -y --no-install-recommends npm
fi
mkdir -p "$cache_dir"
npm install --prefix "$cache_dir" --no-save --no-audit --no-fund --ignore-scripts \
  "$PACKAGE@$VERSION" >&2

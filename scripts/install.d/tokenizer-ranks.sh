#!/usr/bin/env bash
# Installs the o200k_base token ranks (the encoding of gpt-4o-mini) into the service's data
# directory. The ranks come from the npm package tiktoken@1.0.22, are converted to the standard
# `o200k_base.tiktoken` file and checked against its published size and SHA-256.
# Idempotent: does nothing when the installed file already has the right digest.
#
# QSA_TOKENIZER_DATA_DIR  target directory (default: the build's QSA_DATA_DIR default)
# QSA_NPM_CACHE_DIR       where the npm package is installed (default: ~/.cache/quarrix-semantic-agent)
set -euo pipefail

readonly PACKAGE="tiktoken@1.0.22"
readonly FILE_NAME="o200k_base.tiktoken"
readonly EXPECTED_SIZE=3613922
readonly EXPECTED_SHA256="446a9538cb6c348e3516120d7c08b09f57c36495e2acfffe59a5bf8b0cfb1a2d"

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
data_dir="${QSA_TOKENIZER_DATA_DIR:-/usr/local/share/quarrix-semantic-agent}"
cache_dir="${QSA_NPM_CACHE_DIR:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quarrix-semantic-agent}/npm-tiktoken"
target="$data_dir/$FILE_NAME"

digest_of() { sha256sum "$1" | cut -d' ' -f1; }

if [[ -f "$target" && "$(digest_of "$target")" == "$EXPECTED_SHA256" ]]; then
  exit 0
fi

echo "tokenizer-ranks: installing $FILE_NAME from npm $PACKAGE into $data_dir" >&2
# Debian ships npm apart from nodejs; Node.js builds that bundle npm conflict with that package,
# so it is installed only when the command is missing.
if ! command -v npm >/dev/null; then
  sudo_apt=""
  if [[ $(id -u) -ne 0 ]]; then sudo_apt="sudo"; fi
  $sudo_apt apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_apt apt-get install -y --no-install-recommends npm
fi
mkdir -p "$cache_dir"
if [[ ! -f "$cache_dir/node_modules/tiktoken/encoders/o200k_base.json" ]]; then
  npm install --prefix "$cache_dir" --no-save --no-audit --no-fund --ignore-scripts "$PACKAGE" >&2
fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
node "$here/../convert-o200k.js" "$cache_dir/node_modules/tiktoken/encoders/o200k_base.json" \
  "$work/$FILE_NAME" >/dev/null

size="$(stat -c %s "$work/$FILE_NAME")"
digest="$(digest_of "$work/$FILE_NAME")"
if [[ "$size" != "$EXPECTED_SIZE" || "$digest" != "$EXPECTED_SHA256" ]]; then
  echo "tokenizer-ranks: converted file has $size bytes, SHA-256 $digest;" \
    "expected $EXPECTED_SIZE bytes, $EXPECTED_SHA256" >&2
  exit 1
fi

SUDO=""
if ! mkdir -p "$data_dir" 2>/dev/null || [[ ! -w "$data_dir" ]]; then
  SUDO="sudo"
  $SUDO mkdir -p "$data_dir"
fi
$SUDO install -m 0644 "$work/$FILE_NAME" "$target.tmp"
$SUDO mv -f "$target.tmp" "$target"
echo "tokenizer-ranks: installed $target" >&2

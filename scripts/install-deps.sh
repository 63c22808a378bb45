#!/usr/bin/env bash
# Installs the build and test dependencies that are missing, from Debian's packages.
# Idempotent: does nothing when everything is already installed.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git ca-certificates
  nlohmann-json3-dev libyaml-dev libyaml-cpp-dev libcurl4-openssl-dev libspdlog-dev libfmt-dev
  libpcre2-dev libssl-dev zlib1g-dev libsqlite3-dev
  libgtest-dev libgmock-dev libbenchmark-dev libcpp-httplib-dev
  clang-14 libclang-rt-14-dev clang-format clang-tidy
  nodejs python3
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}" >&2
  SUDO=""
  if [[ $(id -u) -ne 0 ]]; then SUDO="sudo"; fi
  $SUDO apt-get update
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi

# Per-component set-up steps (data files, npm tools), each idempotent.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
if compgen -G "$here/install.d/*.sh" >/dev/null; then
  for step in "$here"/install.d/*.sh; do
    bash "$step"
  done
fi

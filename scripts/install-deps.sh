#!/usr/bin/env bash
# Installs the Debian packages the build, the tests and the tools need.
# Idempotent: does nothing (and touches no network) when all are present.
set -euo pipefail

packages=(
  g++ clang cmake ninja-build ccache pkg-config
  libgtest-dev libgmock-dev libbenchmark-dev
  libvorbis-dev libogg-dev libspeex-dev
  zlib1g-dev libssl-dev
  libeigen3-dev
)
# Each feature that needs more lists its packages in scripts/deps/<feature>.txt
# (one a line, '#' starts a comment), so features add packages without touching this file.
for list in "$(dirname "$0")"/deps/*.txt; do
  [ -f "$list" ] || continue
  while read -r p _; do
    [ -n "$p" ] && [ "${p:0:1}" != "#" ] && packages+=("$p")
  done <"$list"
done

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

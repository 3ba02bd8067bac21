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
  # Another install may hold the package manager's locks: each step waits for them
  # (apt-get itself waits for dpkg's, not for the lists' of an update), and is tried
  # again when another install took them between the wait and the step.
  source "$(dirname "$0")/package-lock.sh"
  lock_wait=600
  locks=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock /var/cache/apt/archives/lock)
  apt_step() {
    local try status
    for try in 1 2 3; do
      wait_for_package_locks "$lock_wait" "${locks[@]}" || exit 1
      status=0
      $sudo env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout="$lock_wait" "$@" || status=$?
      [ "$status" = 0 ] && return 0
      for lock in "${locks[@]}"; do
        [ -n "$(package_lock_holders "$lock")" ] && continue 2
      done
      exit "$status"
    done
    exit "$status"
  }
  apt_step update -qq
  apt_step install -y -qq --no-install-recommends "${missing[@]}"
fi

# Lua's source, which the engine compiles itself (nothing when it is there already).
"$(dirname "$0")/fetch-lua.sh"

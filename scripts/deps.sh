#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there:
# installs the missing ones when run as root, otherwise names them.
set -euo pipefail

packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libvterm-dev
          crashmail python3)
# `deps.sh pictures`: also what tools/screenshots/ needs to draw the README's
# pictures (not needed to build or test).
if [ "${1:-}" = "pictures" ]; then
  packages+=(python3-pil fonts-dejavu-core)
fi

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  echo "Installing Debian packages: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq "${missing[@]}"
else
  echo "Please install these Debian packages first (as root):" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
fi

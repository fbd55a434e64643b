#!/usr/bin/env bash
# Makes sure the Debian packages the build and the tests need are there:
# installs the missing ones when run as root, otherwise names them.
# clang with libFuzzer (for the fuzz targets) is optional: installed when
# run as root, its fuzz tests skipped without it, and said so.
# `deps.sh demo`: only what building the programs needs (./run-demo.sh).
set -euo pipefail

packages=(g++ cmake make pkg-config libncurses-dev libgtest-dev libgmock-dev libvterm-dev
          crashmail python3 socat strace valgrind time lintian)
# `deps.sh pictures`: also what tools/screenshots/ needs to draw the README's
# pictures (not needed to build or test).
if [ "${1:-}" = "pictures" ]; then
  packages+=(python3-pil fonts-dejavu-core)
fi

if [ "${1:-}" = "demo" ]; then
  packages=(g++ cmake make pkg-config libncurses-dev)
fi

installed() {
  dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'
}

missing=()
for package in "${packages[@]}"; do
  if ! installed "$package"; then
    missing+=("$package")
  fi
done

# The package lists, refreshed once when run as root: what is chosen or
# installed then does not depend on how old they were.
lists_fresh=no
refresh_lists() {
  if [ "$lists_fresh" = no ] && [ "$(id -u)" -eq 0 ]; then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    lists_fresh=yes
  fi
}

# The newest clang of this Debian release (16 or later), with its runtime
# libraries, unless one is installed already.
fuzz_packages=()
fuzz_skipped=""
have_clang=no
for package in $(dpkg-query -W -f='${Package}\n' 'clang-[0-9]*' 2>/dev/null); do
  version="${package#clang-}"
  if [[ "$version" =~ ^[0-9]+$ ]] && [ "$version" -ge 16 ] && installed "$package" &&
     installed "libclang-rt-$version-dev"; then
    have_clang=yes
  fi
done
if [ "$have_clang" = no ] && [ "${1:-}" != "demo" ]; then
  refresh_lists
  newest="$(apt-cache search --names-only '^clang-[0-9]+$' 2>/dev/null | sed -n 's/^clang-\([0-9]*\) .*/\1/p' |
            sort -n | tail -n 1)" || newest=""
  if [ -n "$newest" ] && [ "$newest" -ge 16 ]; then
    fuzz_packages=("clang-$newest" "libclang-rt-$newest-dev")
  elif [ "$lists_fresh" = yes ]; then
    fuzz_skipped="this Debian release offers no clang 16 or later${newest:+ (its newest is clang-$newest)}"
  else
    fuzz_skipped="no clang 16 or later is installed and the package lists name none${newest:+ (only up to clang-$newest)}
  (they may be old: run this script as root to refresh them and install it)"
  fi
fi
if [ -n "$fuzz_skipped" ]; then
  echo "The fuzz tests will be skipped: $fuzz_skipped." >&2
fi

if [ ${#missing[@]} -eq 0 ] && [ ${#fuzz_packages[@]} -eq 0 ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  refresh_lists
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing Debian packages: ${missing[*]}"
    apt-get install -y -qq "${missing[@]}"
  fi
  if [ ${#fuzz_packages[@]} -gt 0 ]; then
    echo "Installing Debian packages for the fuzz targets: ${fuzz_packages[*]}"
    apt-get install -y -qq --no-install-recommends "${fuzz_packages[@]}" ||
      echo "Could not install ${fuzz_packages[*]}; the fuzz tests will be skipped." >&2
  fi
elif [ ${#missing[@]} -gt 0 ]; then
  echo "Please install these Debian packages first (as root):" >&2
  echo "  apt-get install ${missing[*]}" >&2
  exit 1
elif [ ${#fuzz_packages[@]} -gt 0 ]; then
  echo "The fuzz tests will be skipped: clang is not installed; to run them install (as root):" >&2
  echo "  apt-get install ${fuzz_packages[*]}" >&2
fi

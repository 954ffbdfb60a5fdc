#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
# Pass --cross to add the 64-bit ARM cross libraries and the emulator.
set -euo pipefail

packages=(clang-14 llvm-14-dev llvm-14-tools lld-14 libclang-rt-14-dev cmake ninja-build
          python3 googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          zlib1g-dev liblzma-dev libbz2-dev)
if [[ "${1:-}" == "--cross" ]]; then
  packages+=(libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross
             binutils-aarch64-linux-gnu qemu-user)
fi

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
echo "installing: ${missing[*]}" >&2
$sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
  { $sudo apt-get update >/dev/null && $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }

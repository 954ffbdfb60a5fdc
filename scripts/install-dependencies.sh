#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, when missing.
#   --cross     adds the 64-bit ARM cross libraries and the emulator
#   --cluster   adds Slurm and munge, for the cluster stage's one-machine Slurm
set -euo pipefail

packages=(clang-14 clang-format-14 llvm-14-dev llvm-14-tools lld-14 libclang-rt-14-dev cmake ninja-build
          python3 googletest libgtest-dev libbenchmark-dev libcli11-dev nlohmann-json3-dev
          zlib1g-dev liblzma-dev libbz2-dev xz-utils csmith libcsmith-dev)
cluster=0
for flag in "$@"; do
  case "$flag" in
    --cross)
      packages+=(libstdc++-12-dev-arm64-cross libgcc-12-dev-arm64-cross
                 binutils-aarch64-linux-gnu qemu-user) ;;
    --cluster)
      cluster=1
      packages+=(slurmctld slurmd slurm-client munge) ;;
    *) echo "install-dependencies.sh: unknown argument '$flag' (use --cross, --cluster)" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=""
[[ $(id -u) -ne 0 ]] && sudo="sudo"
# The Slurm and munge packages start their system services when installed
# where nothing forbids it; the cluster stage starts daemons of its own, so
# for the installation a policy forbids them (unless the machine has one).
policy=/usr/sbin/policy-rc.d
if [[ $cluster -eq 1 && ! -e $policy ]]; then
  trap '$sudo rm -f "$policy"' EXIT
  printf '#!/bin/sh\nexit 101\n' | $sudo tee "$policy" >/dev/null
  $sudo chmod 0755 "$policy"
fi
echo "installing: ${missing[*]}" >&2
$sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null ||
  { $sudo apt-get update >/dev/null && $sudo apt-get install -y --no-install-recommends "${missing[@]}" >/dev/null; }

#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test and run Owlgate.
# Idempotent: when every package is present it only asks dpkg and returns.
set -euo pipefail

packages=(
  g++ cmake make pkg-config
  googletest libgtest-dev          # the test suites
  zip unzip p7zip-full arj         # real archivers the sample BBS and tests use
  lrzsz                            # sz/rz transfer programs
  multimail                        # a real offline reader (compatibility tests)
  clang libclang-rt-14-dev         # libFuzzer builds
  clang-format-14                  # the format check of changed lines
  tmux                             # terminal screen checks
  openssh-server openssh-client    # callers over ssh (a test sshd on 127.0.0.1)
  glusterfs-server glusterfs-client fuse3 iproute2
                                   # nodes on several hosts: a test volume in
                                   # network namespaces
  bzip2 strace                     # hostile-packet and system-call tests
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

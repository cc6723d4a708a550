#!/usr/bin/env bash
# Installs what building, running and testing need on Debian 12 (run as root). Quiet when all is there.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev libqt6sql6-sqlite libsqlite3-dev
      libgtest-dev libgmock-dev googletest clang libclang-rt-dev fonts-liberation2 poppler-utils xvfb xauth)
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

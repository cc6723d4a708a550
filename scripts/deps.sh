#!/usr/bin/env bash
# Installs what building and running the main job need on Debian 12 (run as root), and the comma
# locale pt_BR.UTF-8 of our users. With --tests, also what the test suite needs (GoogleTest, the PDF
# reader, the X server the tests use and the PostgreSQL server their throwaway cluster runs).
# Quiet when all is there.
set -euo pipefail
pkgs=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n libcups2-dev libsqlite3-dev libssl-dev libpq-dev libharfbuzz-dev zlib1g-dev fonts-liberation2 locales)
if [ "${1:-}" = --tests ]; then
  pkgs+=(libgtest-dev libgmock-dev googletest poppler-utils qpdf xvfb xauth cups printer-driver-cups-pdf postgresql)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# pt_BR.UTF-8: listed in /etc/locale.gen (so a later locale-gen keeps it) and compiled once.
if ! locale -a 2>/dev/null | grep -qix 'pt_BR\.utf-\?8'; then
  if [ -f /etc/locale.gen ] && ! grep -qx 'pt_BR.UTF-8 UTF-8' /etc/locale.gen; then
    if grep -qx '# *pt_BR.UTF-8 UTF-8' /etc/locale.gen; then
      sed -i 's/^# *pt_BR.UTF-8 UTF-8$/pt_BR.UTF-8 UTF-8/' /etc/locale.gen
    else
      echo 'pt_BR.UTF-8 UTF-8' >>/etc/locale.gen
    fi
  fi
  localedef -i pt_BR -c -f UTF-8 -A /usr/share/locale/locale.alias pt_BR.UTF-8
fi

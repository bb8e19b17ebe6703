#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 The quenmarrow developers
# Installs the Debian packages that building, testing and the demo need.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config
  qt6-base-dev libgl-dev qt6-tools-dev qt6-l10n-tools
  libmariadb-dev mariadb-server mariadb-client libssl-dev
  libicu-dev
  libgtest-dev
  xvfb xauth libxtst6
  fonts-wqy-microhei
  python3
  openssl rsync galera-4
  dbus gnome-keyring libsecret-tools libsecret-1-dev
  desktop-file-utils appstream lintian dpkg-dev fakeroot qt6-translations-l10n reuse
  libqt6sql6-mysql
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=()
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null; then
    SUDO=(sudo)
  else
    echo "These packages are missing and there is no root access to install them:" >&2
    echo "  ${missing[*]}" >&2
    exit 1
  fi
fi
export DEBIAN_FRONTEND=noninteractive
"${SUDO[@]}" apt-get update -qq
# A system-wide server that the package may start is left alone: the tests and the demo
# run their own.
"${SUDO[@]}" apt-get install -y -qq "${missing[@]}"

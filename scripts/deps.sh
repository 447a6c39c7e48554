#!/bin/sh
# Installs the Debian 12 packages that building, running and testing Vistemar need.
# Does nothing when all of them are present. Run as root.
set -eu

PACKAGES="build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  qt6-base-dev qt6-base-dev-tools libgl-dev libqt6sql6-sqlite libqt6sql6-psql
  qt6-translations-l10n libsodium-dev libsqlite3-dev libpq-dev fonts-dejavu-core poppler-utils
  python3-aiosmtpd openssl xvfb xauth sqlite3 postgresql postgresql-client-15 openbox libxcb1-dev
  libfontconfig-dev
  dbus-daemon dbus-bin python3-gi python3-pyatspi at-spi2-core
  dpkg-dev file lintian desktop-file-utils appstream"

missing=""
for p in $PACKAGES; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing="$missing $p"
    fi
done
if [ -n "$missing" ]; then
    echo "Installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # shellcheck disable=SC2086
    apt-get install -y -qq --no-install-recommends $missing
fi

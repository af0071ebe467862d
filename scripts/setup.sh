#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: packages already present are not touched, and apt is not
# consulted at all when nothing is missing.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang-format
  # the fuzz targets: clang, its libFuzzer, and llvm-symbolizer for readable sanitizer reports
  clang libclang-rt-dev llvm
  # Qt 6 Quick
  qt6-base-dev qt6-base-dev-tools qt6-declarative-dev qt6-declarative-dev-tools
  qt6-tools-dev-tools qt6-svg-dev
  qml6-module-qtquick qml6-module-qtquick-controls qml6-module-qtquick-templates
  qml6-module-qtquick-layouts qml6-module-qtquick-window qml6-module-qtqml-workerscript
  qml6-module-qtqml qml6-module-qttest qml6-module-qtquick-shapes
  qt6-qpa-plugins libgl1-mesa-dri libegl1 libxkbcommon-x11-0
  # Qt's own texts (the file dialog) in Russian
  qt6-translations-l10n
  # network, data, crypto
  libcurl4-openssl-dev nlohmann-json3-dev libcpp-httplib-dev libssl-dev openssl
  libarchive-dev libzstd-dev libbz2-dev libsecret-1-dev zlib1g-dev
  # tests and benchmarks
  libgtest-dev libgmock-dev googletest libbenchmark-dev zip
  xvfb xauth x11-utils xdotool imagemagick gnome-keyring dbus dbus-x11 libsecret-tools
  # Unicode's own tables, which the character test reads
  unicode-data
  # the update script's linter
  shellcheck
  # the accessibility read of the screenshot script
  at-spi2-core python3-pyatspi gir1.2-atspi-2.0
  # time zones for the local-time date tests
  tzdata
  # the Russian locale and the system's own texts in it, for the message tests
  locales libc-l10n
  # fonts: Noto Sans stands in for "Segoe UI"; colour emoji
  fonts-noto-core fonts-noto-color-emoji fontconfig
)

# One dpkg-query for the whole list; a package it does not know is missing.
installed=$(dpkg-query -W -f='${binary:Package} ${db:Status-Abbrev}\n' "${packages[@]}" 2>/dev/null |
  awk '$2 ~ /^ii/ {sub(/:.*/, "", $1); print $1}' || true)
missing=()
for p in "${packages[@]}"; do
  grep -qxF "$p" <<<"$installed" || missing+=("$p")
done

if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# ru_RU.UTF-8, which the message tests run under, when the system lacks it.
if ! locale -a 2>/dev/null | grep -qix 'ru_RU\.utf-\?8'; then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO localedef -i ru_RU -f UTF-8 ru_RU.UTF-8
fi

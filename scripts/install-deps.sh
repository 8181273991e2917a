#!/usr/bin/env bash
# Installs every build, test and run dependency from Debian's packages.
# Does nothing slow when they are all present already.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config ccache git mold
  clang libclang-rt-14-dev
  zlib1g-dev libpng-dev libjpeg62-turbo-dev libfreetype-dev libtinyxml2-dev
  libvorbis-dev libmpcdec-dev libsdl2-dev libboost-dev libssl-dev
  libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0
  libgtest-dev libgmock-dev libbenchmark-dev libbullet-dev imagemagick
  fonts-dejavu-core
  # The sample texts' Japanese, Korean and Chinese glyphs are baked from it.
  fonts-wqy-zenhei
  # The intro movie: FFmpeg's demuxers, decoders, scaler and resampler.
  libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev
  vorbis-tools musepack-tools sox unzip
  # The window test runs the game in an X11 window on a virtual display
  # (xvfb-run needs xauth; Mesa's GLX draws into it).
  xvfb xauth libglx-mesa0
  # The tour test presses keys and buttons through XTEST; the platform
  # follows the X server's display changes through RandR.
  libxtst-dev libxrandr-dev
  # The system's sleep and wake notices come over D-Bus; the tests run a
  # bus of their own.
  libdbus-1-dev dbus-daemon
  # The account and cross-promotion pages: WebKitGTK in a GTK window.
  libwebkit2gtk-4.1-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
# Another apt (an unattended upgrade, a second build) may hold the package
# locks for a while: wait up to ten minutes for them instead of failing.
$SUDO apt-get -o DPkg::Lock::Timeout=600 update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${missing[@]}"

#!/bin/sh
# Installs the Debian packages KORVANE needs to build, test and run.
# Run as root (CI and the project machines are); otherwise it says what to run.
set -e
PKGS="build-essential cmake pkg-config liballegro4-dev libpng-dev zlib1g-dev libdeflate-dev libgif-dev ffmpeg time \
libgtest-dev libgmock-dev libbenchmark-dev googletest unifont sox timidity freepats \
libsndfile1-dev libasound2-dev nlohmann-json3-dev dpkg-dev file groff-base xvfb xauth xdotool imagemagick-6.q16 \
lintian desktop-file-utils appstream shellcheck binutils util-linux chromium libx11-dev libxext-dev \
gettext"

missing=""
for p in $PKGS; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" != 0 ]; then
  echo "Missing packages:$missing" >&2
  echo "Run as root: apt-get update && apt-get install -y$missing" >&2
  exit 1
fi
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends $missing

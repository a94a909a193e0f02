#!/usr/bin/env bash
# Installs every Debian and npm package the project needs. Idempotent; run as root
# on Debian 12. Safe to run again: apt and npm skip what is already there.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

APT_PACKAGES=(
  # toolchain and test frameworks
  build-essential cmake ninja-build pkg-config git googletest libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-14-dev
  # native libraries
  libwebkit2gtk-4.1-dev libgtk-3-dev libboost1.81-dev libfftw3-dev libpulse-dev librtmidi-dev
  libsndfile1-dev nlohmann-json3-dev libfmt-dev libbrotli-dev brotli libx11-dev libxext-dev
  # media codecs for the web view
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav
  # display, audio and MIDI servers for tests
  xvfb xauth x11-utils xdotool imagemagick python3 pulseaudio pulseaudio-utils jackd2 liblo-tools aubio-tools sox
  # asset generation and browser tests
  ffmpeg fonts-roboto-unhinted woff2 chromium
  # rendered test songs for the tempo tests
  fluidsynth fluid-soundfont-gm python3-mido
  nodejs
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -q
  # jackd2 asks about real-time priority during install; answer it up front.
  echo "jackd2 jackd/tweak_rt_limits boolean false" | debconf-set-selections
  apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

bash "$here/scripts/install-web-packages.sh"

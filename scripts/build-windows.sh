#!/usr/bin/env bash
# Cross-builds the Windows host on Debian with MinGW-w64: build-windows/host/marigold-host.exe
# (and platform_check.exe, the platform layer's checks).
# Usage: scripts/build-windows.sh        (installs what is missing through scripts/setup.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
[[ "${CARE_SKIP_SETUP:-}" == 1 ]] || scripts/setup.sh --windows

out=build-windows
deps="$out/deps"
# The header-only libraries, copied from Debian's installed headers so that the cross
# compiler never sees the rest of the Linux system's include folder. Copied again only
# when the installed package changes.
stamp="$(dpkg-query -W -f='${Version}' libboost1.74-dev nlohmann-json3-dev | tr '\n' ' ')"
if [[ "$(cat "$deps/stamp" 2>/dev/null)" != "$stamp" ]]; then
  rm -rf "$deps"
  mkdir -p "$deps/include"
  cp -r /usr/include/boost /usr/include/nlohmann "$deps/include/"
  printf '%s' "$stamp" >"$deps/stamp"
fi

cmake -S . -B "$out" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
  -DCARE_WINDOWS_DEPS="$PWD/$deps" -DCARE_BUILD_TESTS=OFF -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$out" -j"$(nproc)" --target marigold-host platform_check
echo "built $out/host/marigold-host.exe"

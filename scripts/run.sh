#!/usr/bin/env bash
# Builds the host and runs it, serving the app at http://127.0.0.1:43176/.
# The application window needs Google Chrome on Windows; elsewhere the host runs with
# CARE_DESKTOP_TEST=1 (no window) and the page is opened in a browser if one is found.
set -euo pipefail
cd "$(dirname "$0")/.."
# Only what building and running needs: the test toolchain comes with scripts/test.sh.
scripts/setup.sh --run
cmake -S . -B build -G Ninja -DCARE_BUILD_TESTS=OFF >/dev/null
cmake --build build --target marigold-host
export CARE_DESKTOP_TEST="${CARE_DESKTOP_TEST:-1}"
echo "금잔화 어시스트: http://127.0.0.1:43176/ (끝내려면 화면의 '프로그램 종료' 또는 Ctrl+C)"
if [[ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]]; then
  for browser in chromium google-chrome xdg-open; do
    if command -v "$browser" >/dev/null; then
      (sleep 1 && "$browser" "http://127.0.0.1:43176/" >/dev/null 2>&1 &)
      break
    fi
  done
fi
exec build/host/marigold-host "$@"

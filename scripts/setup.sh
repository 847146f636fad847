#!/usr/bin/env bash
# Installs what building, running and testing need on a Debian machine, skipping what is there.
# Usage: scripts/setup.sh [--run] [--browser] [--windows]
#   --run      only what building and running the program needs (scripts/run.sh): the
#              compiler, the host's libraries, and from npm the spreadsheet library that
#              the host embeds
#   (default)  also the test toolchain: GoogleTest, Google Benchmark, clang for the fuzz
#              runs, curl, npm's test packages and the tool extension's packages
#   --browser  also Chromium and Korean fonts for the browser tests
#   --windows  also the MinGW-w64 cross compiler, Wine and zip for the Windows build
set -euo pipefail
cd "$(dirname "$0")/.."

run_only=0
packages=(cmake ninja-build g++ pkg-config libboost1.74-dev nlohmann-json3-dev zlib1g-dev
          libcurl4-openssl-dev libssl-dev nodejs npm)
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev clang-14 libclang-rt-14-dev curl)
for flag in "$@"; do
  case "$flag" in
    --run) run_only=1 ;;
    --browser) packages+=(chromium fonts-noto-cjk) ;;
    --windows) packages+=(mingw-w64 g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine64 zip) ;;
    *) echo "setup.sh: unknown option $flag" >&2; exit 2 ;;
  esac
done
((run_only)) || packages+=("${test_packages[@]}")

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" ||
    missing+=("$package")
done
# Node and npm may come from outside Debian's packages on some machines.
if command -v node >/dev/null && command -v npm >/dev/null; then
  missing=("${missing[@]/nodejs}")
  missing=("${missing[@]/npm}")
fi
read -r -a missing <<<"${missing[*]:-}"
if ((${#missing[@]})); then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

# npm packages exactly as locked: for running only the ones the program itself holds
# (its "dependencies"), for testing all of them.
if ((run_only)); then
  if [[ ! -d node_modules ]] || ! npm ls --omit=dev --silent >/dev/null 2>&1; then
    npm ci --omit=dev --no-audit --no-fund --loglevel=error
  fi
  exit 0
fi
if [[ ! -d node_modules ]] || ! npm ls --silent >/dev/null 2>&1; then
  npm ci --no-audit --no-fund --loglevel=error
fi
if [[ -f extension/package-lock.json ]]; then
  if [[ ! -d extension/node_modules ]] || ! (cd extension && npm ls --silent >/dev/null 2>&1); then
    (cd extension && npm ci --no-audit --no-fund --loglevel=error)
  fi
fi

#!/usr/bin/env bash
# Builds the desktop package for the centers: dist/tally-vale-windows-prototype.zip with
# the Windows host, the assistant's tool extension (.mcpb) and the Korean read-me. The
# web app's home screen links to it as downloads/tally-vale-windows-prototype.zip, so
# publish it there on the hosted app's site.
# Usage: scripts/package-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh --windows
CARE_SKIP_SETUP=1 scripts/build-windows.sh
(cd extension && npm run build --silent)

name=tally-vale-windows-prototype
bundle="extension/dist/금잔화-로컬-MCP.mcpb"
[[ -f "$bundle" ]] || { echo "missing $bundle" >&2; exit 1; }
stage="dist/stage/$name"
rm -rf dist/stage "dist/$name.zip"
mkdir -p "$stage"
cp build-windows/host/marigold-host.exe "$bundle" "$stage/"
# Notepad of every Windows version shows Korean from UTF-8 only with the byte-order
# mark, and its line ends only as CR LF.
{ printf '\xef\xbb\xbf'; sed 's/$/\r/' packaging/README-ko.txt; } >"$stage/읽어보기.txt"
# Names as UTF-8, flagged as such in the archive, which Windows' own extraction honours.
(cd dist/stage && LC_ALL=C.UTF-8 zip -q -r -X "../$name.zip" "$name")
rm -rf dist/stage
echo "built dist/$name.zip"

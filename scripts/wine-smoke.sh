#!/usr/bin/env bash
# Runs the Windows build under Wine, headless, in a fresh Wine prefix: first the platform
# checks (the same program CTest runs natively), then the host itself with
# CARE_DESKTOP_TEST=1 and a temporary data folder whose path holds Korean: /__health, a
# case shared and listed (by the app and through the assistant's tool route), the
# pairing page, a second start, /__quit and the exit code, and a start that fails beside
# a foreign program on the port.
# Exits 77, saying why, when Wine cannot run programs here.
# Usage: scripts/wine-smoke.sh   (after scripts/build-windows.sh)
set -euo pipefail
cd "$(dirname "$0")/.."

exe_dir="$PWD/build-windows/host"
origin=http://127.0.0.1:43176
marker=marigold-session03-desktop-v4

# Debian installs the loader below the wine library folder, not on PATH.
loader=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)" "$(command -v wine || true)"; do
  if [[ -n "$candidate" && -x "$candidate" ]]; then loader=$candidate; break; fi
done
if [[ -z "$loader" ]]; then
  echo "Wine cannot run here: no wine64 loader (scripts/setup.sh --windows installs it)"
  exit 77
fi
wineserver="$(dirname "$loader")/wineserver"
for exe in marigold-host.exe platform_check.exe; do
  [[ -f "$exe_dir/$exe" ]] || { echo "missing $exe_dir/$exe: run scripts/build-windows.sh" >&2; exit 1; }
done

work=$(mktemp -d)
# No display, no prompts to install Wine's .NET or HTML engines into the new prefix.
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" LANG=C.UTF-8
unset DISPLAY WAYLAND_DISPLAY
host_pid=""
foreign_pid=""
cleanup() {
  for pid in $host_pid $foreign_pid; do
    if kill -0 "$pid" 2>/dev/null; then kill "$pid" 2>/dev/null || true; fi
  done
  # Only this prefix's server.
  [[ -x "$wineserver" ]] && "$wineserver" -k 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "wine smoke: $*" >&2; exit 1; }

# The probe also creates the prefix (several seconds when cold).
started=$SECONDS
if ! probe=$(cd "$work" && "$loader" "$exe_dir/platform_check.exe" --child-exit 0 2>&1); then
  echo "Wine cannot run here: a trivial Windows program did not run: $(tail -c 2000 <<<"${probe:-no output}")"
  exit 77
fi
echo "Wine runs programs (prefix ready after $((SECONDS - started)) s)"

(cd "$work" && "$loader" "$exe_dir/platform_check.exe") || fail "platform checks failed"

# Every request below must reach the Windows host, not something else on the port.
for _ in $(seq 1 60); do
  curl -s -o /dev/null --max-time 1 "$origin/__health" || break
  sleep 1
done
curl -s -o /dev/null --max-time 1 "$origin/__health" && fail "port 43176 stays taken by another program"

data="$work/data/요양센터 자료"
windows_data="Z:${data//\//\\}"
CARE_DESKTOP_TEST=1 MARIGOLD_MCP_DATA_DIR="$windows_data" "$loader" "$exe_dir/marigold-host.exe" \
  >"$work/host.out" 2>&1 &
host_pid=$!

# request METHOD PATH [--data TEXT] ["Name: value"...]: prints the status; the body lands
# in $work/body. The host serves only programs of its own account, and Wine can tell that
# only of its own programs' sockets: the requests come from the platform check program.
# No answer at all shows as status 000 in the failure message.
request() {
  local method=$1 path=$2
  shift 2
  : >"$work/body"
  (cd "$work" && "$loader" "$exe_dir/platform_check.exe" --fetch "$method" "$origin$path" body "$@" 2>/dev/null | tr -d '\r') || true
}
# The body of a GET.
fetch() {
  request GET "$1" >/dev/null
  cat "$work/body"
}

health=""
for _ in $(seq 1 120); do
  kill -0 "$host_pid" 2>/dev/null || { wait "$host_pid" || true; fail "host ended before serving: $(cat "$work/host.out")"; }
  health=$(fetch /__health)
  [[ "$(echo "$health" | tr -d '[:space:]')" == "$marker" ]] && break
  sleep 0.5
done
[[ "$(echo "$health" | tr -d '[:space:]')" == "$marker" ]] || fail "no health answer, last: [$health]"
echo "health: $marker"
[[ -f "$data/mcp-token.txt" && -f "$data/browser-bridge-key.txt" ]] ||
  fail "the data folder was not made at its Korean path"

status=$(request POST /api/care-mcp/cases "Origin: $origin" "Content-Type: application/json" \
  --data '{"label":"와인 점검","month":"2026-12","evidence":{"상담":"가정 방문 확인"}}')
[[ "$status" == 201 ]] || fail "share answered $status: $(cat "$work/body")"
case_id=$(sed -n 's/.*"caseId":"\([^"]*\)".*/\1/p' "$work/body")
[[ -n "$case_id" ]] || fail "share answer without caseId: $(cat "$work/body")"
[[ -f "$data/cases/$case_id/case.json" ]] || fail "case file missing on disk"

status=$(request GET /api/care-mcp/cases "Origin: $origin")
[[ "$status" == 200 ]] && grep -q "$case_id" "$work/body" || fail "list answered $status: $(cat "$work/body")"
token=$(tr -d '[:space:]' <"$data/mcp-token.txt")
status=$(request POST /api/care-mcp/tool "X-Marigold-MCP-Token: $token" \
  "Content-Type: application/json" --data '{"name":"list_shared_care_cases","arguments":{}}')
[[ "$status" == 200 ]] && grep -q "$case_id" "$work/body" || fail "tool list answered $status: $(cat "$work/body")"
echo "case $case_id shared and listed"

key=$(tr -d '[:space:]' <"$data/browser-bridge-key.txt")
status=$(request GET /__pair)
[[ "$status" == 200 ]] && grep -q "$key" "$work/body" || fail "pairing page answered $status"
echo "pairing page shows the bridge key"

# A second start finds the port taken. Wine names no owner for a listening socket, so the
# second start cannot tell the first for this account's own: it must refuse (code 1)
# rather than guess, and leave the first serving. (On Windows it hands over or leaves an
# equal generation alone, as the process tests check natively.)
second=0
CARE_DESKTOP_TEST=1 MARIGOLD_MCP_DATA_DIR="$windows_data" timeout 60 "$loader" \
  "$exe_dir/marigold-host.exe" >"$work/second.out" 2>&1 || second=$?
[[ "$second" == 1 ]] || fail "a second start beside a listener of unknown owner ended with code $second, not 1"
# Each request starts a program under Wine, which a loaded machine can hold past the
# request's time limit: a few tries tell a slow answer from a host that is gone.
serving=""
for _ in 1 2 3 4 5; do
  serving=$(fetch /__health | tr -d '[:space:]')
  [[ "$serving" == "$marker" ]] && break
  sleep 1
done
[[ "$serving" == "$marker" ]] || fail "the first host stopped serving after a second start"
echo "a second start refused the listener it could not tell and left the first serving"

status=$(request POST /__quit "Origin: $origin")
[[ "$status" == 204 ]] || fail "quit answered $status"
for _ in $(seq 1 100); do
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$host_pid" 2>/dev/null && fail "host still running 10 s after /__quit"
code=0
wait "$host_pid" || code=$?
host_pid=""
[[ "$code" == 0 ]] || fail "host ended with code $code: $(cat "$work/host.out")"
echo "host quit with code 0"

# A foreign program on the port: start fails through the error box (no display here,
# so the box returns at once) with code 1, and the program is never asked to quit.
node -e '
  require("http").createServer((q, r) => {
    console.log(q.method + " " + q.url);
    r.end("someone-else\n");
  }).listen(43176, "127.0.0.1", () => console.log("ready"));' >"$work/foreign.log" 2>&1 &
foreign_pid=$!
for _ in $(seq 1 50); do grep -q ready "$work/foreign.log" && break; sleep 0.1; done
refused=0
CARE_DESKTOP_TEST=1 MARIGOLD_MCP_DATA_DIR="$windows_data" timeout 60 "$loader" \
  "$exe_dir/marigold-host.exe" >"$work/refused.out" 2>&1 || refused=$?
kill "$foreign_pid" 2>/dev/null || true
wait "$foreign_pid" 2>/dev/null || true
foreign_pid=""
[[ "$refused" == 1 ]] || fail "a start beside a foreign program ended with code $refused, not 1"
grep -q "^POST" "$work/foreign.log" && fail "the foreign program was sent: $(grep '^POST' "$work/foreign.log")"
echo "a start beside a foreign program failed with code 1 and posted nothing"
echo "smoke run under Wine passed in $((SECONDS - started)) s"

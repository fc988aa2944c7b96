#!/usr/bin/env bash
# The road of a new project from a script: trelva-auto starts
# "TRELVA.Application", builds the sample project, initialises it and reads
# the Base SPL back; the client window hears of the saves; the errors of bad
# arguments reach the script; CloseWindows ends the program.
# Usage: automation-road.sh TRELVA-AUTO SAMPLE-DIR
set -euo pipefail
auto=$1
sample=$2
# The program's sockets go below it: under a short folder (a socket address
# holds 108 bytes) whatever $TMPDIR is.
base=${TMPDIR:-/tmp}
((${#base} <= 40)) || base=/tmp
work=$(mktemp -d "$base/trelva-road.XXXXXX")
listener=
cleanup() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir -p "$work/run" "$work/data" "$work/sedan"
chmod 700 "$work/run"
export XDG_RUNTIME_DIR="$work/run" XDG_DATA_HOME="$work/data" TRELVA_REGISTRY="$work/registry.reg"
cp "$sample"/* "$work/sedan/"
s="$work/sedan"

fail() { echo "FAIL: $*" >&2; exit 1; }

"$auto" listen 4711 --count 2 --timeout 300 >"$work/notes" &
listener=$!
for _ in $(seq 100); do [ -S "$XDG_RUNTIME_DIR/trelva/client-4711.sock" ] && break; sleep 0.1; done

# Output goes to files: the program the client starts shares them and outlives
# the client, so a command substitution would wait for the program's end.
"$auto" TRELVA.Application \
  get IsVisible put ClientHWnd 4711 \
  call NewDocument enter put TargetCavityName "str:Front Cabin-C" \
  get HbxProjectGroup enter \
  call AddHbxProject enter put FilePath "$s/SedanFront.hbx" put SeatLocationNumber i2:1 \
    call SetInputPowerCount 2 put InputPowerFilePath 0 "$s/Engine.txt" put InputPowerFilePath 1 "$s/Road.txt" \
  root get ProjectFile enter get HbxProjectGroup enter \
  call AddHbxProject enter put FilePath "$s/SedanRear.hbx" put SeatLocationNumber i2:2 \
    call SetInputPowerCount 2 put InputPowerFilePath 0 "$s/Engine.txt" put InputPowerFilePath 1 "$s/Wind.txt" \
  root call SaveAs "$s/Sedan.trv" \
  get ProjectFile enter call InitializeProject call GetSplArray 0 0 0 \
  root call Save get GetProcessID >"$work/out"
out=$(cat "$work/out")
echo "$out"
[ "$(echo "$out" | sed -n 1p)" = "BOOL false" ] || fail "the program was not started hidden"
echo "$out" | grep -qx "BOOL true" || fail "no step succeeded"
[ "$(echo "$out" | grep -c '^BOOL true$')" = 3 ] || fail "SaveAs, InitializeProject or Save failed"
spl=$(echo "$out" | grep '^ARRAY' ) || fail "no SPL array"
[ "$(echo "$spl" | wc -w)" -gt 10 ] || fail "SPL array too short: $spl"
pid=$(echo "$out" | tail -n 1 | awk '{print $2}')

wait "$listener" || fail "the client window heard $(cat "$work/notes" | wc -l) of 2 notifications"
listener=
[ "$(cat "$work/notes")" = "57603 $pid
57603 $pid" ] || fail "notifications: $(cat "$work/notes")"

# Errors reach the script; the running program is found through its class object.
"$auto" TRELVA.Application get ProjectFile enter get HbxProjectGroup enter call HbxProject 0 enter \
    put SeatLocationNumber i2:5 >/dev/null 2>"$work/err" && fail "seat 5 was taken"
grep -q 'code 3, .*description "Invalid argument (argument 1)."' "$work/err" || fail "seat 5: $(cat "$work/err")"
# After DeleteAllHbxProject there is no project 0.
"$auto" TRELVA.Application get ProjectFile enter get HbxProjectGroup enter call DeleteAllHbxProject \
    get HbxProjectCount get HbxProject 0 >"$work/out" 2>"$work/err" && fail "a deleted project was found"
[ "$(tail -n 1 "$work/out")" = "I4 0" ] || fail "projects left: $(cat "$work/out")"
grep -q 'code 3, .*description "Invalid argument (argument 1)."' "$work/err" || fail "project 0: $(cat "$work/err")"

"$auto" TRELVA.Application call CloseWindows >/dev/null || fail "CloseWindows"
for _ in $(seq 600); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$pid" 2>/dev/null && fail "the program did not end"
echo "ok"

#!/usr/bin/env bash
# `ampora record` with no display of any kind: ended by SIGINT it holds every
# sample from the first to the stop and opens in the window; a kill -9 leaves
# a file the window's recovery offers; --duration ends a run by itself; a
# window that holds the unit is named instead of being fought over.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
# No display and no session bus: a window of another test must not answer.
bare=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS LD_PRELOAD="$AMPORA_SIM_LIB")
headless() { "${bare[@]}" "$AMPORA_BIN" "$@"; }
# record_in_background NAME ARGUMENTS...: output to NAME.out and NAME.err; sets
# pid to the program's own, which a function run in the background would hide
# behind a subshell.
record_in_background() {
    local log=$1; shift
    "${bare[@]}" "$AMPORA_BIN" record "$@" >"$E2E_OUT/$log.out" 2>"$E2E_OUT/$log.err" &
    pid=$!
}
# seconds_on_disk FILE: the time of the last whole record in FILE.
seconds_on_disk() { "$AMPORA_RECORDINGINFO" "$1" 2>/dev/null | awk '{ print $3 }'; }
run_file_beyond() { # SECONDS: the one run file in the unsaved folder holds more
    local file
    file=$(ls "$unsaved"/*.tmp 2>/dev/null | head -n 1)
    [ -n "$file" ] && awk -v t="$(seconds_on_disk "$file")" -v s="$1" 'BEGIN { exit !(t > s) }'
}
# every_millisecond CSV: one row per millisecond from 0, five values each, none missing.
every_millisecond() {
    awk -F, 'NR == 1 { next }
             { want = (NR - 2) / 1000
               if ($1 + 0 < want - 1e-9 || $1 + 0 > want + 1e-9) { print "row " NR - 1 " at " $1 " s, not " want; bad = 1; exit }
               if (NF != 6) { print "row " NR - 1 " has " NF " fields"; bad = 1; exit }
               for (i = 2; i <= 6; ++i) if ($i == "nan" || $i == "") { print "row " NR - 1 " lacks a value"; bad = 1; exit } }
             END { if (!bad) print NR - 1; exit bad }' "$1"
}

# 1000 Hz x 5 channels, ended by SIGINT after about 10 s.
first="$E2E_OUT/first.ampora"
record_in_background first -o "$first" --rate 1000 --channels 0,1,2,3,6
wait_trace 'write text "LOG1000C01236\n"'
wait_until 60 run_file_beyond 10 || fail "the run never reached 10 s on disk: $(cat "$E2E_OUT/first.err")"
[ ! -e "$first" ] || fail "the final name exists while the run records"
kill -INT "$pid"
status=0
wait "$pid" || status=$?
[ "$status" = 0 ] || fail "record ended with $status: $(cat "$E2E_OUT/first.err")"
[ ! -s "$E2E_OUT/first.err" ] || fail "record wrote to standard error, which is no terminal: $(cat "$E2E_OUT/first.err")"
grep -q ", 0 samples lost: $first\$" "$E2E_OUT/first.out" || fail "record said: $(cat "$E2E_OUT/first.out")"
[ -z "$(ls "$unsaved"/*.tmp 2>/dev/null)" ] || fail "the run file stayed among the unsaved ones: $(ls "$unsaved")"
trace_has 'write text "LOGSTOP\n"' || fail "the unit was not told to stop"
headless export "$first" -o "$E2E_OUT/first.csv" || fail "the recording does not export"
rows=$(every_millisecond "$E2E_OUT/first.csv") || fail "not one sample per millisecond: $rows"
[ "$rows" -ge 10000 ] || fail "only $rows samples"
headless info "$first" | grep -qx "Records: $rows" || fail "info disagrees: $(headless info "$first")"
echo "SIGINT: $rows samples, 0 to $(seconds_on_disk "$first") s"

tabs_have() { probe tabs | grep -q -- "$1"; }
: > "$AMPORA_PROBE_IN"
: > "$AMPORA_PROBE_OUT"
LD_PRELOAD="$AMPORA_SIM_LIB:$AMPORA_PROBE_LIB" "$AMPORA_BIN" "$first" >>"$E2E_OUT/app.log" 2>&1 &
APP_PID=$!
wait_until 30 tabs_have first || fail "the recording did not open in the window: $(probe tabs)"
wait_until 20 graph_beyond 1 100 || fail "the window shows no samples: $(probe graph 0)"
grab opened
stop_app

# --duration stops by itself.
timed="$E2E_OUT/timed.ampora"
headless record -o "$timed" --rate 100 --channels "13.8V Voltage,13.8V Current" --duration 5 \
    >"$E2E_OUT/timed.out" 2>"$E2E_OUT/timed.err" || fail "--duration run failed: $(cat "$E2E_OUT/timed.err")"
last=$(seconds_on_disk "$timed")
awk -v l="$last" 'BEGIN { exit !(l >= 4.99 && l < 5.2) }' || fail "--duration 5 recorded up to $last s"
headless info "$timed" | grep -q "^  1: 13.8V Current \[A\]$" || fail "channels by name: $(headless info "$timed")"

# The unit goes away: what it sent is kept under the final name, and the exit says so.
gone="$E2E_OUT/gone.ampora"
record_in_background gone -o "$gone" --rate 100 --channels 0,1
wait_until 40 run_file_beyond 1 || fail "the run never reached 1 s on disk"
sim_control unplug
status=0
wait "$pid" || status=$?
[ "$status" = 1 ] || fail "record ended with $status when the unit went away"
grep -qx "ampora: the unit went away; everything it sent is kept" "$E2E_OUT/gone.err" ||
    fail "record said: $(cat "$E2E_OUT/gone.err")"
awk -v l="$(seconds_on_disk "$gone")" 'BEGIN { exit !(l >= 1) }' || fail "the unplugged run kept $(seconds_on_disk "$gone") s"

# On a terminal, one status line a second that overwrites itself.
if command -v script >/dev/null; then
    script -qefc "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u DBUS_SESSION_BUS_ADDRESS \
        LD_PRELOAD='$AMPORA_SIM_LIB' '$AMPORA_BIN' record -o '$E2E_OUT/tty.ampora' --duration 2.5" \
        "$E2E_OUT/tty.log" >/dev/null || fail "record on a terminal failed: $(cat -v "$E2E_OUT/tty.log")"
    grep -aq $'\rRecording 0:00:0[12]: [0-9]* records, 0 samples lost, .* free\e\\[K' "$E2E_OUT/tty.log" ||
        fail "no status line on the terminal: $(cat -v "$E2E_OUT/tty.log")"
else
    echo "no script(1) here: the terminal's status line is not looked at"
fi

# kill -9: the run file stays where the window's recovery finds it.
killed="$E2E_OUT/killed.ampora"
record_in_background killed -o "$killed" --rate 100 --channels 0,1,6
wait_until 40 run_file_beyond 3 || fail "the run never reached 3 s on disk"
# A run still recording is no one's to recover.
start_app
expect_probe 30 " Kelvane Power 500 connected" title
[ "$(probe title dialog)" = "error no dialog" ] || fail "a running recording was offered: $(probe title dialog)"
stop_app
kill -0 "$pid" || fail "record did not survive the window: $(cat "$E2E_OUT/killed.err")"
kill -KILL "$pid"
wait "$pid" 2>/dev/null || true
[ -e "$unsaved/killed.tmp" ] || fail "no run file after the kill: $(ls "$unsaved")"
start_app
expect_probe 30 "Recover recordings" title dialog
[ "$(probe rows tableRecordings)" = 1 ] || fail "recordings offered: $(probe rows tableRecordings)"
channels=$(probe cell tableRecordings 0 2)
[ "$channels" = "#0 13.8V Voltage, #1 13.8V Current, #6 Input AC Voltage" ] || fail "channels shown: $channels"
probe grabdialog "$E2E_OUT/recover.png" >/dev/null
probe click buttonOpen >/dev/null
expect_probe 20 "1 *killed" tabs
stop_app
echo "PASS"

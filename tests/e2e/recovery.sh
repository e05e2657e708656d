#!/usr/bin/env bash
# A run killed 15 s in: its file holds all but the last second, and the next
# start offers it back whole.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
swap="$unsaved/Capture 1.tmp"

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
probe click btnStart >/dev/null
expect_probe 10 "1 *Capture 1" tabs
wait_until 40 graph_beyond 3 15 || fail "the run does not reach 15 s: $(probe graph 0)"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=

read -r records first last rising whole <<<"$("$AMPORA_RECORDINGINFO" "$swap")"
echo "on disk after the kill: $records records, $first..$last s"
awk -v l="$last" 'BEGIN { exit !(l >= 14) }' || fail "only $last s reached the disk"
# A crash can tear the last record: the recovery cuts it.
printf 'torn' >> "$swap"

start_app
expect_probe 30 "Recover recordings" title dialog
[ "$(probe rows tableRecordings)" = 1 ] || fail "recordings offered: $(probe rows tableRecordings)"
length=$(probe cell tableRecordings 0 1)
channels=$(probe cell tableRecordings 0 2)
[ "$channels" = "#0 13.8V Voltage, #1 13.8V Current, #6 Input AC Voltage" ] || fail "channels shown: $channels"
probe grabdialog "$E2E_OUT/recover.png" >/dev/null
probe click buttonOpen >/dev/null
expect_probe 20 "1 *Capture 1" tabs
read -r count gfirst glast <<<"$(probe graph 0)"
[ "$gfirst" = 0.0000 ] || fail "the recovered run is not shown from its start: $(probe graph 0)"
read -r records first last rising whole <<<"$("$AMPORA_RECORDINGINFO" "$swap")"
[ "$whole" = 1 ] && [ "$rising" = 1 ] || fail "recovered file: rising $rising, whole $whole"
awk -v l="$last" 'BEGIN { exit !(l >= 14) }' || fail "the recovered run holds $last s"
grab recovered

# Saved, it leaves the unsaved recordings; the next start offers nothing.
probe click Save >/dev/null
choose_file "$HOME/recovered.ampora"
expect_probe 10 "1 recovered" tabs
[ ! -e "$swap" ] || fail "the recovered file is still among the unsaved ones"
stop_app
start_app
expect_probe 30 " Kelvane Power 500 connected" title
[ "$(probe title dialog)" = "error no dialog" ] || fail "a dialog opened: $(probe title dialog)"
echo "PASS (length shown: $length)"

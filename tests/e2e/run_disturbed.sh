#!/usr/bin/env bash
# A 1000 Hz run the unit disturbs: a text nobody asked for, a report of
# garbage and a corrupt sample counter. The run goes on and its file holds
# every sample the unit sent, one per millisecond with no gap.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
[ "$(probe combo comboBoxSampleRate 6)" = " 1000 Hz" ] || fail "no 1000 Hz item"
probe click btnStart >/dev/null
wait_trace 'write text "LOG1000C016\n"'
expect_probe 10 "1 *Capture 1" tabs

at=2
for fault in "say BUSY" "garble" "corrupt-counter 9000000"; do
    wait_until 20 graph_beyond 3 "$at" || fail "the run does not reach $at s: $(probe graph 0)"
    sim_control "$fault"
    at=$((at + 1))
done
wait_until 20 graph_beyond 3 6 || fail "the run did not go on after the faults: $(probe graph 0)"
expect_probe 10 "1 corrupt sample counter (its samples kept), 2 unexpected answers ignored" text lostSamplesLabel
grab disturbed
probe click btnStop >/dev/null
wait_trace 'write text "LOGSTOP\n"'
expect_probe 20 1 enabled btnStart

read -r records first last rising whole <<<"$("$AMPORA_RECORDINGINFO" "$unsaved/Capture 1.tmp")"
echo "file: $records records, $first..$last s"
[ "$rising" = 1 ] && [ "$whole" = 1 ] || fail "rising $rising, whole $whole"
# One sample per millisecond from 0: no gap, nothing left out.
awk -v n="$records" -v l="$last" 'BEGIN { exit !(n > 6000 && (l * 1000 + 1) - n < 0.5 && n - (l * 1000 + 1) < 0.5) }' ||
    fail "$records records end at $last s"
echo PASS

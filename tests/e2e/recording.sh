#!/usr/bin/env bash
# A recording end to end: three channels at 100 Hz, watched live, stopped,
# browsed, saved, closed and opened again with the simulated values in it.
source "$(dirname "$0")/lib.sh"

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz

probe click btnStart >/dev/null
wait_trace 'write text "LOG100C016\n"'
expect_probe 10 "1 *Capture 1" tabs

swap="$HOME/Quenlor/Quenlor Ampora/unsaved/Capture 1.tmp"
swap_beyond() { [ "$(stat -c %s "$swap" 2>/dev/null || echo 0)" -gt "$1" ]; }
wait_until 20 graph_beyond 1 450 || fail "no five seconds of samples: $(probe graph 0)"
grab live-5s
# The run writes through to its file, which grows as it goes.
# The run goes on past 23 s so that the drag below stays after its start.
wait_until 40 graph_beyond 3 23 || fail "the run does not reach 23 s: $(probe graph 0)"
[ -f "$swap" ] || fail "no swap file among the unsaved recordings"
size1=$(stat -c %s "$swap")
wait_until 10 swap_beyond "$size1" || fail "the swap file does not grow from $size1"
[ "$size1" -gt 512 ] || fail "the swap file holds only $size1 bytes"

# Memory holds about the last ten seconds.
read -r count first last <<<"$(probe graph 0)"
[ "$count" -ge 900 ] && [ "$count" -le 1100 ] || fail "points in memory: $count"
awk -v f="$first" -v l="$last" 'BEGIN { exit !(f > 3 && l - f > 9 && l - f < 11) }' || fail "memory holds $first..$last"
grab live

probe click btnStop >/dev/null
wait_trace 'write text "LOGSTOP\n"'
expect_probe 20 1 enabled btnStart            # the unit confirmed the end of its log
read -r count first last <<<"$(probe graph 0)"
awk -v f="$first" -v l="$last" 'BEGIN { exit !(l > 14 && l - f > 9.5 && l - f < 10.5) }' || fail "after the stop: $first..$last"
grab stopped

# Dragging back past the slice in memory reads the earlier one from the file.
probe dragtime 200 >/dev/null
graph_below() { probe graph 0 | awk -v f="$1" -v v="$2" '{ exit !($f < v) }'; }
wait_until 10 graph_below 2 "$(awk -v f="$first" 'BEGIN { print f - 1 }')" ||
    fail "no earlier slice after dragging: $(probe graph 0)"
grab dragged

# Save under a name: the swap file becomes the recording.
probe click Save >/dev/null
choose_file "$HOME/bench run.ampora"
expect_probe 10 "1 bench run" tabs
[ -f "$HOME/bench run.ampora" ] || fail "the recording was not saved"
[ ! -e "$swap" ] || fail "the swap file is still among the unsaved recordings"

# Close it (a question first), then open it again.
probe closetab 0 >/dev/null
question=$(answer_box Yes)
[ "$question" = "Close bench run?" ] || fail "closing asked: $question"
expect_probe 10 "1 Capture 1" tabs
probe click Open >/dev/null
choose_file "$HOME/bench run.ampora"
expect_probe 10 "2 Capture 1|bench run" tabs
read -r count first last <<<"$(probe graph 0)"
[ "$first" = 0.0000 ] && awk -v l="$last" 'BEGIN { exit !(l > 9.9 && l <= 10.0) }' ||
    fail "the first ten seconds are not shown: $(probe graph 0)"
grab loaded

# The values are the simulated waveforms, sample for sample.
graph=0
for channel in 0 1 6; do
    expected=$("$AMPORA_WAVEFORM" 500 100 "$channel" 0 50)
    got=$(probe points $graph 50 | tr ' ' '\n' | cut -d: -f2 | tr '\n' ' ' | sed 's/ $//')
    [ "$got" = "$expected" ] || fail "channel $channel: got '$got', expected '$expected'"
    graph=$((graph + 1))
done
echo PASS

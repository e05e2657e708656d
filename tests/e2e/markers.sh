#!/usr/bin/env bash
# Conditions and markers end to end, on the simulated unit's known waveform:
# a condition on a channel not recorded is refused before the start; the
# output goes off within 50 ms of the sample that crossed; a stop condition
# ends the run and says so; the marks lie on the samples that met their
# conditions; they travel with a save and through a crash and recovery, and
# show in ampora info, the CSV and the span statistics.
source "$(dirname "$0")/lib.sh"

export AMPORA_SIM_TRACE_TIMES=1
unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
ini="$HOME/Quenlor/Quenlor Ampora/Quenlor Ampora.ini"
# Channel 1 (output current) swings 15..35 A every 2 s, channel 0 (output
# voltage) 13.6..14.0 V every 5 s; channel 5 (inside temperature) stays near 31 °C.
printf '[Control]\nconditions="off, notify if 1>34", until 1<0.1 for 2, mark if 0>13.9, mark if 5>60\n' >> "$ini"

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
probe click conditionsAction >/dev/null
expect_probe 20 "Conditions of the next run" title dialog
[ "$(probe rows conditionsTable)" = 4 ] || fail "remembered conditions: $(probe rows conditionsTable)"
probe grabdialog "$E2E_OUT/conditions-dialog.png" >/dev/null
probe closedialog >/dev/null
no_dialog() { [ "$(probe title dialog)" = "error no dialog" ]; }
wait_until 10 no_dialog || fail "the dialog stays open"

# Channel 5 is not ticked: the start is refused and nothing reaches the unit.
probe click btnStart >/dev/null
refusal=$(answer_box OK)
case "$refusal" in *"channel 5"*"5>60"* | *"5>60"*"channel 5"*) ;; *) fail "refusal: $refusal" ;; esac
trace_has 'write text "LOG100' && fail "a refused run was started"
expect_probe 10 1 enabled btnStart

[ "$(probe tick tableWidget 5 1)" = 1 ] || fail "row 5 not ticked"
probe click btnStart >/dev/null
wait_trace 'write text "LOG100C0156\n"'
wait_trace 'write text "PSW0\r\n"'
expect_probe 10 1 visible popup
probe grabwidget popup "$E2E_OUT/notification.png" >/dev/null
screenshot notified
expect_probe 20 1 enabled btnStart
status=$(probe status)
case "$status" in *"Stopped by the condition until 1<0.1 for 2"*) ;; *) fail "status after the stop: $status" ;; esac
trace_has 'write text "LOGSTOP\n"' || fail "the unit was not told to stop"

probe click viewMarkers >/dev/null
expect_probe 10 3 rows markerTable
[ "$(probe cell markerTable 0 1)" = "notify,off if 1>34" ] || fail "first marker: $(probe cell markerTable 0 1)"
[ "$(probe cell markerTable 2 1)" = "until 1<0.1 for 2" ] || fail "last marker: $(probe cell markerTable 2 1)"
# M marks the shown recording too: at the middle of the view.
probe keylater M >/dev/null
expect_probe 10 4 rows markerTable
grab markers
# The window's statistics between two markers.
[ "$(probe selectrows markerTable 0 3)" = 2 ] || fail "two markers not selected"
probe click markerSpan >/dev/null
probe click statisticsButton >/dev/null
span_shown() { probe plaintext statisticsText | grep -q '0.370 s – 2.450 s'; }
wait_until 10 span_shown || fail "statistics between the markers: $(probe plaintext statisticsText)"
grab statistics-between

probe click Save >/dev/null
choose_file "$HOME/marked.ampora"
expect_probe 10 "1 marked" tabs
[ -f "$HOME/marked.ampora.markers" ] || fail "the markers did not move with the recording"
ls "$unsaved" | grep -q markers && fail "markers left among the unsaved recordings: $(ls "$unsaved")"

info=$("$AMPORA_BIN" info "$HOME/marked.ampora")
echo "$info" | grep -q '^Markers: 4$' || fail "info: $info"
csv="$E2E_OUT/marked.csv"
"$AMPORA_BIN" export "$HOME/marked.ampora" --markers -o "$csv" || fail "export failed"
head -1 "$csv" | grep -q ',marker$' || fail "no marker column: $(head -1 "$csv")"

# Each condition's marker lies on the first sample that met it (columns:
# time, then channels 0, 1, 5, 6).
first_meeting() { awk -F, -v c="$1" -v v="$2" -v op="$3" 'NR > 1 && (op == ">" ? $c > v : $c < v) { print $1; exit }' "$csv"; }
marked_at() { awk -F, -v t="$1" 'NR > 1 && index($0, t) { print $1; exit }' "$csv"; }
off_at=$(marked_at "notify,off if 1>34")
[ -n "$off_at" ] && [ "$off_at" = "$(first_meeting 3 34 '>')" ] || fail "off marker at $off_at, first sample above 34 A at $(first_meeting 3 34 '>')"
volt_at=$(marked_at "mark if 0>13.9")
[ -n "$volt_at" ] && [ "$volt_at" = "$(first_meeting 2 13.9 '>')" ] || fail "voltage marker at $volt_at"
# The stop: 2 s after the first sample below 0.1 A, and the last record.
low_at=$(first_meeting 3 0.1 '<')
stop_at=$(marked_at "until 1<0.1 for 2")
awk -v l="$low_at" -v s="$stop_at" 'BEGIN { d = s - l; exit !(d > 1.995 && d < 2.005) }' || fail "stop marked at $stop_at, low from $low_at"
# Nothing after the packet that held it (ten samples at 100 Hz).
awk -v s="$stop_at" -v l="$(tail -1 "$csv" | cut -d, -f1)" 'BEGIN { exit !(l >= s && l < s + 0.1) }' ||
    fail "records after the stop: $(tail -1 "$csv")"

# The output-off command left within 50 ms of the record that held the sample.
sample=$(awk -v t="$off_at" 'BEGIN { printf "%d", t * 100 + 0.5 }')
sent=$(awk -v n="$sample" '/^sent record/ { split($3, i, "="); split($4, s, "="); if (i[2] <= n && n < i[2] + s[2]) { sub("@", "", $5); print $5; exit } }' "$AMPORA_SIM_TRACE")
off=$(grep -F 'write text "PSW0\r\n"' "$AMPORA_SIM_TRACE" | head -1 | sed 's/.* @//')
[ -n "$sent" ] && [ -n "$off" ] || fail "no times in the trace (record $sent, off $off)"
latency=$(( (off - sent) / 1000 ))
echo "output off $latency ms after the record of sample $sample arrived"
[ "$latency" -ge 0 ] && [ "$latency" -le 50 ] || fail "output off after $latency ms"

stats=$("$AMPORA_BIN" stats "$HOME/marked.ampora" --from @1 --to "@until" --json) || fail "span statistics failed"
echo "$stats" | grep -Eq "\"from_s\":$off_at[,}]" || fail "span statistics: $stats"

# Markers set during a run survive a crash, and the recovery opens them.
stop_app
sed -i 's/^conditions=.*/conditions=mark if 0>13.9/' "$ini"
start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
probe click btnStart >/dev/null
expect_probe 10 "1 *Capture 1" tabs
wait_until 20 graph_beyond 3 1 || fail "the run does not reach 1 s: $(probe graph 0)"
probe keylater M >/dev/null
swap="$unsaved/Capture 1.tmp"
wait_until 10 bash -c "grep -q 'Marker ' '$swap.markers' 2>/dev/null && grep -q '0>13.9' '$swap.markers'" ||
    fail "the markers did not reach the disk: $(cat "$swap.markers" 2>/dev/null)"
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
"$AMPORA_BIN" info "$swap" | grep -q '^Markers: 2$' || fail "info of the crashed run: $("$AMPORA_BIN" info "$swap")"

start_app
expect_probe 30 "Recover recordings" title dialog
probe click buttonOpen >/dev/null
expect_probe 20 "1 *Capture 1" tabs
probe click viewMarkers >/dev/null
expect_probe 10 2 rows markerTable
echo PASS

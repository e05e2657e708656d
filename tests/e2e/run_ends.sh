#!/usr/bin/env bash
# Every way a run ends leaves the panel ready for the next run with the rate
# and choices the user made, and says in words what ended it (red only for
# faults). On the way: a 1000 Hz run whose unit sends one counter 200 ahead
# and one 500 behind keeps every sample at its own time, and a run whose
# file is deleted half-way keeps all of it.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
info() { "$AMPORA_RECORDINGINFO" "$1"; }

# ready RATE LIMIT: Start is enabled, and the rate, the ticked rows, the
# temperature scale and the time limit are the ones chosen, all changeable.
ready() {
    expect_probe 20 1 enabled btnStart
    [ "$(probe text comboBoxSampleRate)" = "$1" ] || fail "the rate is now '$(probe text comboBoxSampleRate)', not '$1'"
    [ "$(probe enabled comboBoxSampleRate)" = 1 ] || fail "the rate cannot be changed"
    for row in 0 1 6; do
        [ "$(probe ticked tableWidget $row)" = 1 ] || fail "row $row is no longer ticked"
    done
    [ "$(probe checked checkBoxTemperature)" = 1 ] || fail "Fahrenheit is no longer chosen"
    [ "$(probe enabled checkBoxTemperature)" = 1 ] || fail "the temperature scale stays greyed"
    [ "$(probe text timeLimitCombo)" = "$2" ] || fail "the time limit is now '$(probe text timeLimitCombo)', not '$2'"
    [ "$(probe enabled timeLimitCombo)" = 1 ] || fail "the time limit stays greyed"
}
# says PATTERN COLOUR: the status row shows words matching PATTERN in COLOUR.
says() {
    local deadline=$((SECONDS + 10)) got
    while :; do
        got=$(probe status)
        case "$got" in $1" | color: $2") return 0 ;; esac
        [ $SECONDS -lt $deadline ] || fail "the status row says '$got', not '$1' in $2"
        sleep 0.2
    done
}
start_run() {
    probe click btnStart >/dev/null
    expect_probe 10 "$1" tabs
    # What the last run ended with is no longer true.
    case "$(probe status)" in "Recording stopped"* | "Stopped after"* | "The unit "*)
        fail "the new run shows the last one's end: $(probe status)" ;; esac
}
at_least() { wait_until "${2:-20}" graph_beyond 3 "$1" || fail "the run does not reach $1 s: $(probe graph 0)"; }
# whole_run FILE RATE MIN_SECONDS: from 0, rising, one record per sample period, no gap.
whole_run() {
    local records first last rising whole
    read -r records first last rising whole <<<"$(info "$1")"
    echo "$1: $records records, $first..$last s"
    [ "$rising" = 1 ] && [ "$whole" = 1 ] || fail "$1: times rising $rising, whole records $whole"
    [ "$first" = 0.0000 ] || fail "$1 starts at $first"
    awk -v n="$records" -v l="$last" -v r="$2" -v m="$3" 'BEGIN { e = l * r + 1; exit !(l >= m && n - e < 0.5 && e - n < 0.5) }' ||
        fail "$1: $records records up to $last s at $2 Hz (at least $3 s wanted)"
}

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
[ "$(probe combo comboBoxSampleRate 6)" = " 1000 Hz" ] || fail "no 1000 Hz item"
probe click checkBoxTemperature >/dev/null
expect_probe 5 1 checked checkBoxTemperature
no_limit=$(probe combo timeLimitCombo 3)

# ■, at 1000 Hz, with a counter 200 ahead and one 500 behind (the counter is 24 bits).
start_run "1 *Capture 1"
wait_trace 'write text "LOG1000C016\n"'
at_least 1
sim_control corrupt-counter 200
at_least 2
sim_control corrupt-counter $(((1 << 24) - 500))
at_least 3
expect_probe 10 "2 corrupt sample counters (their samples kept)" text lostSamplesLabel
probe click btnStop >/dev/null
wait_trace 'write text "LOGSTOP\n"'
says "Recording stopped: * recorded." black
ready " 1000 Hz" "$no_limit"
grab stopped
whole_run "$unsaved/Capture 1.tmp" 1000 3
# Each sample holds the unit's value of its own time.
"$AMPORA_BIN" export "$unsaved/Capture 1.tmp" -o "$E2E_OUT/counters.csv" || fail "no export"
records=$(($(wc -l <"$E2E_OUT/counters.csv") - 1))
for channel in 0 1 6; do "$AMPORA_WAVEFORM" 500 1000 $channel 0 "$records" | tr ' ' '\n' >"$E2E_OUT/wave$channel"; done
paste -d, "$E2E_OUT/wave0" "$E2E_OUT/wave1" "$E2E_OUT/wave6" | paste -d, - <(tail -n +2 "$E2E_OUT/counters.csv") |
    awk -F, '{ n = NR - 1
               if ($4 * 1000 - n > 1e-6 || n - $4 * 1000 > 1e-6) { print "record " n " at " $4 " s"; bad = 1; exit }
               for (k = 1; k <= 3; ++k) { d = $k - $(k + 4); if (d > 1e-6 || d < -1e-6) { print "record " n " channel " k ": " $(k + 4) ", the unit sent " $k; bad = 1; exit } } }
             END { exit bad }' || fail "a sample is not at its own time"

# Esc, at 200 Hz.
[ "$(probe combo comboBoxSampleRate 4)" = " 200 Hz" ] || fail "no 200 Hz item"
start_run "2 *Capture 1|*Capture 2"
at_least 1
probe keylater Escape >/dev/null
wait_trace_beyond 1 'write text "LOGSTOP\n"'
says "Recording stopped: * recorded." black
ready " 200 Hz" "$no_limit"
whole_run "$unsaved/Capture 2.tmp" 200 1

# The time limit, with the run's file deleted half-way: the run keeps it all.
ten=$(probe combo timeLimitCombo 0)
start_run "3 *Capture 1|*Capture 2|*Capture 3"
at_least 5
rm "$unsaved/Capture 3.tmp"
text=$(answer_box OK)
case "$text" in *"was deleted during the run; it was made again with every record, and the run goes on.") ;;
    *) fail "the deletion was told as: $text" ;; esac
at_least 9.9 20
says "Stopped after 10 s: time limit" black
ready " 200 Hz" "$ten"
probe click Save >/dev/null
choose_file "$HOME/ten seconds.ampora"
expect_probe 10 "3 *Capture 1|*Capture 2|ten seconds" tabs
whole_run "$HOME/ten seconds.ampora" 200 10
probe combo timeLimitCombo 3 >/dev/null

# Unplugged, then plugged in again.
start_run "4 *Capture 1|*Capture 2|ten seconds|*Capture 4"
at_least 1
sim_control unplug
says "The unit was unplugged: the recording ended, and everything it sent is kept." red
expect_probe 10 0 enabled btnStart
sim_control plug
expect_probe 30 " Kelvane Power 500 connected" title
ready " 200 Hz" "$no_limit"
whole_run "$unsaved/Capture 4.tmp" 200 1

# A stop the unit does not answer ends here; its later samples are not recorded.
start_run "5 *Capture 1|*Capture 2|ten seconds|*Capture 4|*Capture 5"
at_least 1
sim_control silent on
stops=$(trace_count 'write text "LOGSTOP\n"')
probe click btnStop >/dev/null
wait_trace_beyond "$stops" 'write text "LOGSTOP\n"'
ready " 200 Hz" "$no_limit"
says "The unit did not confirm the stop; the recording ended here*" red
grab unanswered
kept=$(info "$unsaved/Capture 5.tmp")
stops=$(trace_count 'write text "LOGSTOP\n"')
sim_control silent off
# The unit speaks again, still logging: it is told to stop, and nothing is added.
wait_trace_beyond "$stops" 'write text "LOGSTOP\n"'
[ "$(info "$unsaved/Capture 5.tmp")" = "$kept" ] || fail "the stopped run took more: $(info "$unsaved/Capture 5.tmp"), was $kept"
expect_probe 10 "5 *Capture 1|*Capture 2|ten seconds|*Capture 4|*Capture 5" tabs
ready " 200 Hz" "$no_limit"
whole_run "$unsaved/Capture 5.tmp" 200 1
echo PASS

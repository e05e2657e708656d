#!/usr/bin/env bash
# Runs stay in their own files whatever the user shows, opens, closes or
# plugs in: each file holds exactly its own run, with rising times.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
info() { "$AMPORA_RECORDINGINFO" "$1"; }
# reaches FILE SECONDS: the file holds records up to that time.
reaches() {
    local records first last rest
    read -r records first last rest <<<"$(info "$1")"
    awk -v l="${last:-0}" -v m="$2" 'BEGIN { exit !(l >= m) }'
}
# check_run FILE MIN_SECONDS: rising times, whole records, at least that long.
check_run() {
    local records first last rising whole
    read -r records first last rising whole <<<"$(info "$1")"
    [ "$rising" = 1 ] && [ "$whole" = 1 ] || fail "$1: times rising $rising, whole records $whole"
    [ "$first" = 0.0000 ] || fail "$1 starts at $first"
    awk -v l="$last" -v m="$2" 'BEGIN { exit !(l >= m) }' || fail "$1 ends at $last, before $2 s"
}
start_run() {
    probe click btnStart >/dev/null
    expect_probe 10 "$1" tabs
    wait_until 20 graph_beyond 3 "$2" || fail "run $1 does not reach $2 s: $(probe graph 0)"
}

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz

# Run 1, stopped and saved.
start_run "1 *Capture 1" 3
probe click btnStop >/dev/null
expect_probe 20 1 enabled btnStart
probe click Save >/dev/null
choose_file "$HOME/one.ampora"
expect_probe 10 "1 one" tabs
check_run "$HOME/one.ampora" 3
one=$(info "$HOME/one.ampora")

# Run 2 goes on while run 1's tab is shown; Stop ends it in its own tab.
start_run "2 one|*Capture 2" 3
[ "$(probe tab tabWidget 0)" = one ] || fail "run 1's tab not shown"
expect_probe 10 1 enabled btnStop
wait_until 30 reaches "$unsaved/Capture 2.tmp" 5 || fail "run 2 stopped while another tab was shown"
probe click btnStop >/dev/null
wait_trace 'write text "LOGSTOP\n"'
expect_probe 20 1 enabled btnStart
check_run "$unsaved/Capture 2.tmp" 5
[ "$(info "$HOME/one.ampora")" = "$one" ] || fail "run 1's file changed: $(info "$HOME/one.ampora")"
grab shown-another-tab

# Run 3 goes on while run 1's file opens.
start_run "3 one|*Capture 2|*Capture 3" 1
probe click Open >/dev/null
choose_file "$HOME/one.ampora"
expect_probe 20 "4 one|*Capture 2|*Capture 3|one" tabs
expect_probe 10 1 enabled btnStop
wait_until 30 reaches "$unsaved/Capture 3.tmp" 3 || fail "run 3 stopped when a file was opened"
probe click btnStop >/dev/null
expect_probe 20 1 enabled btnStart
check_run "$unsaved/Capture 3.tmp" 3
[ "$(info "$HOME/one.ampora")" = "$one" ] || fail "run 1's file changed on open: $(info "$HOME/one.ampora")"
two=$(info "$unsaved/Capture 2.tmp")
three=$(info "$unsaved/Capture 3.tmp")

# Closing run 2's tab (discarded) does not give its name to the next run,
# and the next run's file truncates nothing.
probe closetab 1 >/dev/null
answer_box Discard >/dev/null
expect_probe 10 "3 one|*Capture 3|one" tabs
[ ! -e "$unsaved/Capture 2.tmp" ] || fail "the discarded run's file stays"
start_run "4 one|*Capture 3|one|*Capture 4" 2
probe click btnStop >/dev/null
expect_probe 20 1 enabled btnStart
[ "$(info "$unsaved/Capture 3.tmp")" = "$three" ] || fail "run 3's file changed: $(info "$unsaved/Capture 3.tmp")"
check_run "$unsaved/Capture 4.tmp" 2

# A unit of the other model: the user is asked, and Cancel keeps every tab and file.
sim_control replace 600
question=$(answer_box Cancel)
case "$question" in "A unit of the other model is connected."*) ;; *) fail "the model change asked: $question" ;; esac
expect_probe 30 " Kelvane Power 600 connected" title
expect_probe 10 "4 one|*Capture 3|one|*Capture 4" tabs
[ "$(info "$unsaved/Capture 3.tmp")" = "$three" ] || fail "run 3's file changed at the model change"
check_run "$unsaved/Capture 4.tmp" 2
grab other-model
echo "PASS (run 2: $two)"

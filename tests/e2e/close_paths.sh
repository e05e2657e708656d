#!/usr/bin/env bash
# Closing never costs an unsaved recording without the user's word. Each way
# to close (a tab's cross, the tab menu's three closes, the window, a unit of
# the other model), answered with Cancel, a cancelled file dialog or a save
# that fails, keeps every tab and file, and a run goes on; the next start
# offers every file. Discard is the one answer that deletes, and only what
# it was asked about.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
info() { "$AMPORA_RECORDINGINFO" "$1"; }
# A folder that is not there (a stick pulled out): the save fails for anyone, root included.
nowhere="$HOME/pulled out stick/lost.ampora"

short_run() {
    probe click btnStart >/dev/null
    expect_probe 10 "$1" tabs
    wait_until 20 graph_beyond 3 0.5 || fail "run $1 does not reach 0.5 s: $(probe graph 0)"
    probe click btnStop >/dev/null
    expect_probe 20 1 enabled btnStart
}
# question BUTTON EXPECTED: the close question asks EXPECTED; BUTTON answers it.
question() {
    local text
    text=$(answer_box "$1")
    [ "$text" = "$2" ] || fail "asked '$text', expected '$2'"
}
declare -A before
remember() { for n in "$@"; do before[$n]=$(info "$unsaved/Capture $n.tmp"); done; }
# kept TABS N...: the tabs are TABS and the files of runs N are as they were.
kept() {
    local tabs=$1; shift
    expect_probe 10 "$tabs" tabs
    for n in "$@"; do
        [ -f "$unsaved/Capture $n.tmp" ] || fail "Capture $n.tmp is gone"
        [ "$(info "$unsaved/Capture $n.tmp")" = "${before[$n]}" ] || fail "Capture $n.tmp changed: $(info "$unsaved/Capture $n.tmp")"
    done
}
pick() { [ "$(probe tabmenu "$@")" = ok ] || fail "no tab menu over tab $1"; }
cancel_file() {
    local deadline=$((SECONDS + 20))
    until [ "$(probe cancelfile)" = ok ]; do
        [ $SECONDS -lt $deadline ] || fail "no file dialog to cancel"
        sleep 0.1
    done
}
says() { case "$(probe status)" in $1" | color: $2") return 0 ;; esac; return 1; }

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
short_run "1 *Capture 1"
short_run "2 *Capture 1|*Capture 2"
short_run "3 *Capture 1|*Capture 2|*Capture 3"
short_run "4 *Capture 1|*Capture 2|*Capture 3|*Capture 4"
four="4 *Capture 1|*Capture 2|*Capture 3|*Capture 4"
remember 1 2 3 4

# A tab's cross, Save… and the file dialog cancelled.
probe closetab 0 >/dev/null
question "Save…" "Not saved: Capture 1. Save before closing?"
cancel_file
kept "$four" 1 2 3 4

# Close tabs to the left, Cancel.
pick 2 Close tabs to the left
question Cancel "Not saved: Capture 1, Capture 2. Save before closing?"
kept "$four" 1 2 3 4

# Close tabs to the right, a save that fails.
pick 1 Close tabs to the right
question "Save…" "Not saved: Capture 3, Capture 4. Save before closing?"
choose_file "$nowhere"
wait_until 10 says "Couldn't save file *" red || fail "the failed save said: $(probe status)"
kept "$four" 1 2 3 4

# Close all tabs: the first saves, the second's file dialog is cancelled.
# What was saved stays saved; nothing closes.
pick 0 Close all tabs
question "Save…" "Not saved: Capture 1, Capture 2, Capture 3, Capture 4. Save before closing?"
choose_file "$HOME/first.ampora"
wait_until 20 test -f "$HOME/first.ampora" || fail "the first recording was not saved"
cancel_file
[ "$(info "$HOME/first.ampora")" = "${before[1]}" ] || fail "first.ampora holds $(info "$HOME/first.ampora")"
kept "4 first|*Capture 2|*Capture 3|*Capture 4" 2 3 4

# The window, with a run on: Save…, the file dialog cancelled. The window
# stays, and so does the run.
probe click btnStart >/dev/null
expect_probe 10 "5 first|*Capture 2|*Capture 3|*Capture 4|*Capture 5" tabs
wait_until 20 graph_beyond 3 0.5 || fail "run 5 does not reach 0.5 s: $(probe graph 0)"
probe close >/dev/null
question "Save…" "Capture 5 is recording; closing stops it. Not saved: Capture 2, Capture 3, Capture 4, Capture 5. Save before closing?"
cancel_file
kept "5 first|*Capture 2|*Capture 3|*Capture 4|*Capture 5" 2 3 4
expect_probe 10 1 enabled btnStop
now=$(probe graph 0 | cut -d' ' -f3)
wait_until 20 graph_beyond 3 "$(awk -v t="$now" 'BEGIN { print t + 1 }')" || fail "the run stopped at the cancelled close: $(probe graph 0)"
probe click btnStop >/dev/null
expect_probe 20 1 enabled btnStart
remember 5

# A unit of the other model: Save…, the file dialog cancelled.
sim_control replace 600
question "Save…" "A unit of the other model is connected. Not saved: Capture 2, Capture 3, Capture 4, Capture 5. Save before closing?"
cancel_file
expect_probe 30 " Kelvane Power 600 connected" title
kept "5 first|*Capture 2|*Capture 3|*Capture 4|*Capture 5" 2 3 4 5
grab kept

# The program ends without a word (a crash, a logout): every unsaved file is
# offered at the next start, and opens as it was.
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
start_app
expect_probe 30 "Recover recordings" title dialog
[ "$(probe rows tableRecordings)" = 4 ] || fail "recordings offered: $(probe rows tableRecordings)"
probe click buttonOpen >/dev/null
expect_probe 30 "4 *Capture 2|*Capture 3|*Capture 4|*Capture 5" tabs
kept "4 *Capture 2|*Capture 3|*Capture 4|*Capture 5" 2 3 4 5

# Discard deletes what it was asked about, and nothing else.
pick 1 Close tabs to the left
question Discard "Not saved: Capture 2. Save before closing?"
expect_probe 10 "3 *Capture 3|*Capture 4|*Capture 5" tabs
[ ! -e "$unsaved/Capture 2.tmp" ] || fail "the discarded Capture 2.tmp stays"
kept "3 *Capture 3|*Capture 4|*Capture 5" 3 4 5

# The window, Discard: the program ends, the files go, the next start offers none.
probe close >/dev/null
question Discard "Not saved: Capture 3, Capture 4, Capture 5. Save before closing?"
wait_until 20 bash -c "! kill -0 $APP_PID 2>/dev/null" || fail "the window did not close"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
left=$(find "$unsaved" -type f | wc -l)
[ "$left" = 0 ] || fail "$left files stay among the unsaved ones: $(ls "$unsaved")"
[ -f "$HOME/first.ampora" ] || fail "the saved recording went too"
start_app
expect_probe 30 " Kelvane Power 500 connected" title
[ "$(probe title dialog)" = "error no dialog" ] || fail "a dialog opened: $(probe title dialog)"
echo PASS

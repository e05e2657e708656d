#!/usr/bin/env bash
# The run's file cannot be made (something else sits where the unsaved
# recordings go): the run does not start, the unit is not told to log, and a
# box says where and why.
source "$(dirname "$0")/lib.sh"

unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
mkdir -p "$(dirname "$unsaved")"
echo "not a folder" > "$unsaved"

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
probe click btnStart >/dev/null
text=$(answer_box OK)
echo "box: $text"
case "$text" in "The recording could not start: its file $unsaved/Capture 1.tmp could not be created"*) ;;
    *) fail "the refusal said: $text" ;; esac
grep -q 'write text "LOG[0-9]' "$AMPORA_SIM_TRACE" && fail "the unit was told to log without a file"
expect_probe 10 1 enabled btnStart
[ "$(probe tabs)" != "1 *Capture 1" ] || fail "a run tab was left behind: $(probe tabs)"
grab refused
echo PASS

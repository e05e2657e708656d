#!/usr/bin/env bash
# Save during a 1000 Hz run onto another file system: the run goes on into
# the saved file, which holds every record from 0 to the stop, one per
# millisecond, times strictly rising. The unsaved recordings sit on a tmpfs
# of their own, mounted in a private mount namespace.
source "$(dirname "$0")/lib.sh"

namespace=(unshare -m)
enter=(nsenter -m)
[ "$(id -u)" = 0 ] || { namespace=(unshare -rm); enter=(nsenter -U -m --preserve-credentials); }
if ! "${namespace[@]}" true 2>/dev/null; then
    echo "SKIP: no private mount namespace here"
    exit 77
fi
unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
mkdir -p "$unsaved"

: > "$AMPORA_PROBE_IN"
: > "$AMPORA_PROBE_OUT"
AMPORA_SIM_OUTPUT=on "${namespace[@]}" sh -c '
    mount -t tmpfs -o size=300m tmpfs "$1" || exit 1
    export LD_PRELOAD="$2"
    shift 2
    exec "$@"' sh "$unsaved" "$AMPORA_SIM_LIB:$AMPORA_PROBE_LIB" "$AMPORA_BIN" >>"$E2E_OUT/app.log" 2>&1 &
APP_PID=$!

choose_three_at_100hz
[ "$(probe combo comboBoxSampleRate 6)" = " 1000 Hz" ] || fail "no 1000 Hz item"
probe click btnStart >/dev/null
wait_trace 'write text "LOG1000C016\n"'
expect_probe 10 "1 *Capture 1" tabs
wait_until 20 graph_beyond 3 2 || fail "the run does not reach 2 s: $(probe graph 0)"
# The run's file is on the program's tmpfs, out of sight of the folder below it.
[ ! -e "$unsaved/Capture 1.tmp" ] || fail "the run's file is not on a file system of its own"
"${enter[@]}" -t "$APP_PID" test -s "$unsaved/Capture 1.tmp" || fail "the program's tmpfs has no run file"

saved="$HOME/saved during the run.ampora"
probe click Save >/dev/null
choose_file "$saved"
expect_probe 20 "1 saved during the run" tabs
case "$(probe status)" in "Saved; the recording goes on into $saved | color: black") ;;
    *) fail "the save said: $(probe status)" ;; esac
expect_probe 10 1 enabled btnStop
# Saved away, the run's file left the unsaved ones.
! "${enter[@]}" -t "$APP_PID" test -e "$unsaved/Capture 1.tmp" || fail "the run's file stays among the unsaved ones"
at_save=$(probe graph 0 | cut -d' ' -f3)
wait_until 20 graph_beyond 3 "$(awk -v t="$at_save" 'BEGIN { print t + 2 }')" ||
    fail "the run did not go on after the save: $(probe graph 0)"
at_stop=$(probe graph 0 | cut -d' ' -f3)
probe click btnStop >/dev/null
wait_trace 'write text "LOGSTOP\n"'
expect_probe 20 1 enabled btnStart
grab saved-during-run

read -r records first last rising whole <<<"$("$AMPORA_RECORDINGINFO" "$saved")"
echo "saved: $records records, $first..$last s (saved at $at_save s, stopped after $at_stop s)"
[ "$rising" = 1 ] && [ "$whole" = 1 ] || fail "saved file: times rising $rising, whole records $whole"
[ "$first" = 0.0000 ] || fail "the saved file starts at $first"
awk -v l="$last" -v s="$at_stop" 'BEGIN { exit !(l >= s) }' || fail "the saved file ends at $last, before the stop at $at_stop"
awk -v n="$records" -v l="$last" 'BEGIN { e = l * 1000 + 1; exit !(n - e < 0.5 && e - n < 0.5) }' ||
    fail "$records records up to $last s: a gap"
echo PASS

#!/usr/bin/env bash
# The disk fills during a run: the run stops cleanly with a box, its file
# ends on a whole record with every sample it was told of, and a save to
# another file system copies it out. The unsaved recordings sit on a small
# file system of their own, mounted in a private mount namespace.
source "$(dirname "$0")/lib.sh"

if ! unshare -rm true 2>/dev/null; then
    echo "SKIP: no private mount namespace here"
    exit 77
fi
unsaved="$HOME/Quenlor/Quenlor Ampora/unsaved"
mkdir -p "$unsaved"

# The file system has room for the run to start (200 MB and a minute),
# then fills to the last byte when the test says so.
: > "$AMPORA_PROBE_IN"
: > "$AMPORA_PROBE_OUT"
AMPORA_SIM_OUTPUT=on unshare -rm sh -c '
    mount -t tmpfs -o size=230m tmpfs "$1" || exit 1
    (while [ ! -e "$2" ]; do sleep 0.1; done; dd if=/dev/zero of="$1/filler" bs=1M 2>/dev/null; touch "$2.done") &
    export LD_PRELOAD="$3"
    shift 3
    exec "$@"' sh "$unsaved" "$E2E_OUT/fill" "$AMPORA_SIM_LIB:$AMPORA_PROBE_LIB" "$AMPORA_BIN" \
    >>"$E2E_OUT/app.log" 2>&1 &
APP_PID=$!

choose_three_at_100hz
probe click btnStart >/dev/null
expect_probe 10 "1 *Capture 1" tabs
wait_until 20 graph_beyond 3 4 || fail "the run does not reach 4 s: $(probe graph 0)"
touch "$E2E_OUT/fill"
wait_until 30 test -e "$E2E_OUT/fill.done" || fail "the file system was not filled"

text=$(answer_box OK)
echo "box: $text"
case "$text" in "The recording was stopped: "*"Free some disk space before the next run.") ;;
    *) fail "the stop said: $text" ;; esac
wait_trace 'write text "LOGSTOP\n"'
expect_probe 20 1 enabled btnStart
grab stopped-full

# Save to the home folder, another file system: a copy, then the original goes.
probe click Save >/dev/null
choose_file "$HOME/full.ampora"
expect_probe 20 "1 full" tabs
read -r records first last rising whole <<<"$("$AMPORA_RECORDINGINFO" "$HOME/full.ampora")"
echo "saved: $records records, $first..$last s"
[ "$whole" = 1 ] && [ "$rising" = 1 ] || fail "saved file: rising $rising, whole $whole"
awk -v l="$last" 'BEGIN { exit !(l >= 4) }' || fail "the saved run holds only $last s"
# Every point the plot holds is in the file: its last point is the file's last record.
read -r count gfirst glast <<<"$(probe graph 0)"
[ "$glast" = "$last" ] || fail "the plot ends at $glast, the file at $last"
echo PASS

#!/usr/bin/env bash
# The live plot of a run: it follows the newest sample at every frame, the
# user can look back and return with End, and a run watched zoomed out holds
# as many points as the view has pixels, however long it runs.
source "$(dirname "$0")/lib.sh"

locate() {
    read -r ax ay aw ah <<<"$(probe plotarea)"
    cx=$((ax + aw / 2)); cy=$((ay + ah / 2))
}
drag() { # x1 y1 x2 y2: a real pointer drag in ten moves
    xdotool mousemove "$1" "$2" mousedown 1
    for i in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    done
    xdotool mouseup 1
}

start_app AMPORA_SIM_OUTPUT=on
choose_three_at_100hz
probe click btnStart >/dev/null
wait_trace 'write text "LOG100C016\n"'
# Past the first span, which fills from the left.
wait_until 40 graph_beyond 3 12 || fail "the run does not reach 12 s: $(probe graph 0)"

# 1. The newest sample is at the right end of the time axis, look after look.
worst=0
for i in $(seq 1 40); do
    read -r upper newest <<<"$(probe liveedge)"
    worst=$(awk -v u="$upper" -v n="$newest" -v w="$worst" 'BEGIN { d = n - u; if (d < 0) d = -d; print (d > w ? d : w) }')
done
echo "live edge: newest sample at most $worst s from the axis's right end in 40 looks"
awk -v w="$worst" 'BEGIN { exit !(w <= 0.15) }' || fail "the newest sample lay $worst s from the right end"
grab live-following

# 2. Looking back: a drag to the right shows the past, with records covering it,
# and the view stays there while the run goes on.
locate
drag $((cx - 150)) "$cy" $((cx + 150)) "$cy"
expect_probe 10 1 visible notLive
read -r lower upper <<<"$(probe timerange)"
swap="$HOME/Quenlor/Quenlor Ampora/unsaved/Capture 1.tmp"
size_then=$(stat -c %s "$swap")
covers() {
    read -r count first last <<<"$(probe graph 0)"
    awk -v f="$first" -v l="$last" -v lo="$lower" -v up="$upper" \
        'BEGIN { exit !(f <= lo + 0.05 && l >= up - 0.05) }'
}
wait_until 10 covers || fail "the points $(probe graph 0) do not cover the view $lower..$upper"
awk -v up="$upper" -v n="$(probe liveedge | cut -d' ' -f2)" 'BEGIN { exit !(up < n - 1) }' ||
    fail "the drag did not look back: view ends at $upper"
# Looks taken while new samples arrive: the view does not move.
for i in $(seq 1 20); do
    [ "$(probe timerange)" = "$lower $upper" ] || fail "the view moved from $lower..$upper to $(probe timerange)"
done
swap_beyond() { [ "$(stat -c %s "$swap")" -gt "$size_then" ]; }
wait_until 10 swap_beyond || fail "the run did not go on while looking back"
grab looking-back

# End: live again, the newest sample at the right end.
locate
xdotool mousemove "$cx" "$cy" key End
expect_probe 10 0 visible notLive
at_live_edge() {
    read -r upper newest <<<"$(probe liveedge)"
    awk -v u="$upper" -v n="$newest" 'BEGIN { d = n - u; exit !(d < 0.15 && d > -0.15) }'
}
wait_until 5 at_live_edge || fail "End did not return to live: $(probe liveedge)"
probe click btnStop >/dev/null
expect_probe 20 1 enabled btnStart

# 3. A 1000 Hz run watched zoomed out: the wheel, then "Fit all", for over a minute.
[ "$(probe combo comboBoxSampleRate 6)" = " 1000 Hz" ] || fail "no 1000 Hz item"
probe click btnStart >/dev/null
wait_trace 'write text "LOG1000C016\n"'
wait_until 40 graph_beyond 3 12 || fail "the 1000 Hz run does not reach 12 s: $(probe graph 0)"
locate
for i in 1 2 3; do xdotool mousemove "$cx" "$cy" click 5; done
wider() { probe timerange | awk '{ exit !($2 - $1 > 12) }'; }
wait_until 10 wider || fail "the wheel did not widen the live view: $(probe timerange)"
at_edge_wide() { wider && at_live_edge; }
wait_until 10 at_edge_wide || fail "the wider view is not live: $(probe liveedge)"
probe click viewFitAll >/dev/null
wait_until 20 graph_beyond 3 20 || fail "the run does not reach 20 s: $(probe graph 0)"
read -r early _ <<<"$(probe graph 0)"
read -r lower upper <<<"$(probe timerange)"
awk -v lo="$lower" 'BEGIN { exit !(lo < 0.5) }' || fail "Fit all does not show the run from its start: $lower..$upper"
wait_until 90 graph_beyond 3 75 || fail "the run does not reach 75 s: $(probe graph 0)"
read -r late first last <<<"$(probe graph 0)"
read -r lower upper <<<"$(probe timerange)"
echo "points of graph 0 at Fit all: $early at 20 s, $late at 75 s (plot $aw px wide)"
awk -v lo="$lower" 'BEGIN { exit !(lo < 0.5) }' || fail "Fit all let go of the start: $lower..$upper"
[ "$late" -le $((2 * aw + 4)) ] || fail "$late points at 75 s for a plot $aw px wide"
grab fit-all-75s
t0=$(date +%s.%N)
probe click btnStop >/dev/null
probe timerange >/dev/null
t1=$(date +%s.%N)
echo "the stop of a 75 s run at Fit all returned in $(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }') s"
expect_probe 20 1 enabled btnStart
# At most what the view shows: its span's records, or fewer envelope points.
read -r count _ <<<"$(probe graph 0)"
read -r lower upper <<<"$(probe timerange)"
awk -v c="$count" -v lo="$lower" -v up="$upper" 'BEGIN { exit !(c <= (up - lo) * 1000 + 2) }' ||
    fail "the stop read back $count points for a view of $lower..$upper"
grab stopped-fit-all
stop_app

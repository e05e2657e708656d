#!/usr/bin/env bash
# Browsing a 2-minute recording with the real pointer and keyboard: after
# every step the span is what the user set, the view lies inside the
# recording, the points in memory cover it, and both ends are reached
# within ceil(duration / span) + 1 steps.
source "$(dirname "$0")/lib.sh"

duration=120
rate=100
file="$HOME/two minutes.ampora"
"$AMPORA_MAKERECORDING" "$file" $duration $rate || fail "no recording made"
# The last record's time: the recording ends there.
duration=$(awk -v d=$duration -v r=$rate 'BEGIN { printf "%.6f", d - 1 / r }')

start_app
wait_window "Quenlor Ampora"
probe click Open >/dev/null
choose_file "$file"
expect_probe 20 "1 two minutes" tabs
expect_probe 20 "0.000000 10.000000" timerange

# Where the plot is now: a notice in the status row (the update check's,
# say) may take a line from it at any moment.
locate() {
    read -r ax ay aw ah <<<"$(probe plotarea)"
    cx=$((ax + aw / 2)); cy=$((ay + ah / 2))
    axis_y=$((ay + ah + 8))
}
locate

# Real pointer drags: press, ten moves, release.
drag() { # x1 y1 x2 y2
    xdotool mousemove "$1" "$2" mousedown 1
    for i in 1 2 3 4 5 6 7 8 9 10; do
        xdotool mousemove $(($1 + ($3 - $1) * i / 10)) $(($2 + ($4 - $2) * i / 10))
    done
    xdotool mouseup 1
}
plot_drag() { drag $((cx - $1 / 2)) "$cy" $((cx + $1 / 2)) "$cy"; }
axis_drag() { drag $((cx - $1 / 2)) "$axis_y" $((cx + $1 / 2)) "$axis_y"; }
wheel() { xdotool mousemove "$cx" "$cy" click "$1"; } # 4 up (narrower), 5 down (wider)
press() { xdotool mousemove "$cx" "$cy" key "$1"; }
step() { # one user step by name
    locate
    case $1 in
        plot:*) plot_drag "${1#plot:}" ;;
        axis:*) axis_drag "${1#axis:}" ;;
        wheel:*) wheel "${1#wheel:}" ;;
        key:*) press "${1#key:}" ;;
        *) fail "unknown step $1" ;;
    esac
}

span=10
# check: the view after a step; sets lower/upper. The span must equal $span
# unless the step zoomed (then it becomes the new span to keep).
check() { # step-name zoomed
    local got lower upper g count first last
    for _ in 1 2 3 4 5 6 7 8 9 10; do
        got=$(probe timerange)
        read -r lower upper <<<"$got"
        g=$(probe graph 0)
        read -r count first last <<<"$g"
        # The data follows the view at the next turn of the event loop.
        awk -v l="$lower" -v u="$upper" -v f="${first:-1e9}" -v e="${last:--1}" -v r=$rate \
            'BEGIN { exit !(f <= l + 1.0 / r && e >= u - 1.0 / r) }' && break
        sleep 0.1
    done
    awk -v l="$lower" -v u="$upper" -v d=$duration 'BEGIN { exit !(l >= -1e-9 && u <= d + 1e-9) }' ||
        fail "after $1 the view $lower..$upper leaves 0..$duration"
    awk -v l="$lower" -v u="$upper" -v f="${first:-1e9}" -v e="${last:--1}" -v r=$rate \
        'BEGIN { exit !(f <= l + 1.0 / r && e >= u - 1.0 / r) }' ||
        fail "after $1 the points in memory ($g) do not cover the view $lower..$upper"
    if [ "${2:-keep}" = zoomed ]; then
        span=$(awk -v l="$lower" -v u="$upper" 'BEGIN { printf "%.6f", u - l }')
    else
        awk -v l="$lower" -v u="$upper" -v s="$span" 'BEGIN { d = u - l - s; exit !(d < 1e-5 && d > -1e-5) }' ||
            fail "after $1 the span is $(awk -v l="$lower" -v u="$upper" 'BEGIN { print u - l }'), the user set $span"
    fi
    LOWER=$lower; UPPER=$upper
}
# reach END STEP: repeats STEP until the view touches END (start or end),
# within ceil(duration / span) + 1 steps.
reach() {
    local limit n=0
    limit=$(awk -v d=$duration -v s="$span" 'BEGIN { n = d / s; c = int(n); if (c < n) c++; print c + 1 }')
    while :; do
        step "$2"; n=$((n + 1)); check "$2"
        if [ "$1" = start ]; then
            awk -v l="$LOWER" 'BEGIN { exit !(l < 1e-6) }' && break
        else
            awk -v u="$UPPER" -v d=$duration 'BEGIN { exit !(u > d - 1e-6) }' && break
        fi
        [ $n -lt "$limit" ] || fail "$2 did not reach the $1 in $limit steps (at $LOWER..$UPPER)"
    done
    echo "reached the $1 with $2 in $n steps (span $span)"
}

w=$((aw - 20))
# The table: each row a step and what it does to the span.
while read -r name kind; do
    [ -n "$name" ] || continue
    case $kind in
        keep|zoomed) step "$name"; check "$name" "$kind" ;;
        to-end|to-start) reach "${kind#to-}" "$name" ;;
    esac
done <<EOF_STEPS
plot:-$w    to-end
plot:$w     to-start
axis:-300   keep
axis:300    keep
plot:-120   keep
wheel:5     zoomed
wheel:5     zoomed
plot:-$w    to-end
plot:$w     to-start
wheel:4     zoomed
wheel:4     zoomed
wheel:4     zoomed
key:Next    to-end
key:Prior   to-start
key:End     keep
key:Home    keep
key:Right   keep
key:Left    keep
key:minus   zoomed
key:plus    zoomed
key:plus    zoomed
axis:-$w    to-end
EOF_STEPS

# "Fit all" shows the whole recording; drags then have nowhere to go.
probe click fitAll >/dev/null
sleep 0.3
span=$duration; check "Fit all"
plot_drag 200; check "drag of the whole"
grab fit-all

# "Go to time…" centres the view on the time typed, keeping the span.
press plus; check "zoom in" zoomed
[ "$(probe settext goToTime 1:30)" = ok ] || fail "no go-to field"
probe key Return >/dev/null
sleep 0.3
check "go to 1:30"
awk -v l="$LOWER" -v u="$UPPER" 'BEGIN { c = (l + u) / 2; exit !(c > 89.99 && c < 90.01) }' ||
    fail "go to 1:30 shows $LOWER..$UPPER"
grab go-to

#!/usr/bin/env bash
# Five channels recorded in the default window: each trace and its read-out
# in a colour of its own that survives a theme switch, the value column with
# the status row's digits, and the plot grabbed live, autoscaled and in the
# dark theme (on a near-black plot) for a look.
source "$(dirname "$0")/lib.sh"
model=${MODEL:-500}
ini="$HOME/Quenlor/Quenlor Ampora/Quenlor Ampora.ini"
printf '[Options]\nDark\\background=#202020\n' >> "$ini"

# The trace colour of each channel number.
colours=(e6194b 1f78d1 2e9e3e e07000 ff00ff 3f8c8c 5b4dff 998445 cc5cb0 8c9900 a6524b ff0095 8962d9 ff1500)
if [ "$model" = 600 ]; then rows=(3 8 9 11 13); else rows=(0 1 2 3 6); fi

readout_in_trace_colours() {
    local text
    text=$(probe text readoutLabel)
    for row in "${rows[@]}"; do
        grep -qF "<font color=#${colours[$row]}>, #$row: " <<<"$text" || { echo "#$row not in its colour: $text" >&2; return 1; }
    done
}
# hover_plot TENTHS: the pointer onto the plot, TENTHS of the window's width from its left.
hover_plot() {
    local id main widest=0
    # Other windows of the app may carry the title too; the main one is the widest.
    for id in $(xdotool search --onlyvisible --pid "$APP_PID" --name "Kelvane"); do
        eval "$(xdotool getwindowgeometry --shell "$id")"
        [ "$WIDTH" -gt "$widest" ] && { widest=$WIDTH; main=$id; }
    done
    eval "$(xdotool getwindowgeometry --shell "$main")"
    xdotool mousemove --window "$main" $((WIDTH * $1 / 10)) $((HEIGHT * 2 / 5))
    xdotool mousemove_relative 3 0
}

start_app AMPORA_SIM_MODEL="$model" AMPORA_SIM_OUTPUT=on
expect_probe 30 " Kelvane Power $model connected" title
expect_probe 20 1 enabled btnStart
for row in "${rows[@]}"; do [ "$(probe tick tableWidget "$row" 1)" = 1 ] || fail "row $row not ticked"; done
[ "$(probe combo comboBoxSampleRate 3)" = " 100 Hz" ] || fail "no 100 Hz item"
probe click btnStart >/dev/null
expect_probe 10 "1 *Capture 1" tabs
wait_until 20 graph_beyond 1 400 || fail "no four seconds of samples: $(probe graph 0)"

wait_until 10 readout_in_trace_colours || fail "the run's read-out is not in the trace colours"
usb=$(probe cell tableWidget 3 1)
[[ "$usb" =~ ^-?[0-9]+\.[0-9]{2}A$ ]] || fail "the USB current shows $usb, not two digits"
grab "$model-light-run"
probe click autoscaleButton >/dev/null
grab "$model-light-autoscaled"

probe click btnStop >/dev/null
wait_trace 'write text "LOGSTOP\n"'
expect_probe 20 1 enabled btnStart
hover_plot 7
wait_until 10 readout_in_trace_colours || fail "the hover read-out is not in the trace colours"
screenshot "$model-light-hover"

probe click Settings >/dev/null
expect_probe 10 Settings title dialog
probe click radioButtonDark >/dev/null
expect_probe 10 "#353535" palette
probe closedialog >/dev/null
expect_probe 10 "error no dialog" title dialog
hover_plot 6
wait_until 10 readout_in_trace_colours || fail "after the theme switch the read-out is not in the trace colours"
screenshot "$model-dark-hover"
echo PASS

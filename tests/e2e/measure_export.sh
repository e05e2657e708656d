#!/usr/bin/env bash
# Measuring and taking the numbers out from the window: Control and drag
# selects a span, the statistics show it, and CSV of the selection and a
# PNG of the plot are written.
source "$(dirname "$0")/lib.sh"

file="$HOME/two minutes.ampora"
"$AMPORA_MAKERECORDING" "$file" 120 100 || fail "no recording made"

start_app
wait_window "Quenlor Ampora"
probe click Open >/dev/null
choose_file "$file"
expect_probe 20 "1 two minutes" tabs
probe click fitAll >/dev/null
sleep 0.5

# With no selection the statistics are of the whole recording.
probe click statisticsButton >/dev/null
expect_probe 20 1 visible statisticsText
statistics_say() { grep -q -- "$1" <<<"$(probe plaintext statisticsText)"; }
wait_until 20 statistics_say "records" || fail "no statistics: $(probe plaintext statisticsText)"
whole=$(probe plaintext statisticsText)
grep -q "Whole recording" <<<"$whole" || fail "no statistics of the whole recording: $whole"
grep -q "12000 records" <<<"$whole" || fail "the whole recording has 12000 records: $whole"

# Control and drag from 30 s to 90 s selects that span.
read -r ax ay aw ah <<<"$(probe plotarea)"
x_at() { awk -v t="$1" -v x="$ax" -v w="$aw" -v d=119.99 'BEGIN { printf "%d", x + t / d * w }'; }
y=$((ay + ah / 2))
xdotool mousemove "$(x_at 30)" $y keydown ctrl mousedown 1
for t in 40 50 60 70 80 90; do xdotool mousemove "$(x_at $t)" $y; done
xdotool mouseup 1 keyup ctrl
expect_probe 10 1 visible cursorReadout
wait_until 10 statistics_say "Selection from cursor A" || fail "no selection: $(probe plaintext statisticsText)"
selected=$(probe plaintext statisticsText)
grep -q "Selection from cursor A to cursor B" <<<"$selected" || fail "the selection's statistics are not shown: $selected"
# The 13.8V Voltage is a 10 s square wave between 12 and 13 V: a 60 s span
# from near 30 s holds both levels.
grep -q "min 12" <<<"$selected" && grep -q "max 13" <<<"$selected" ||
    fail "the selection's voltage does not span 12..13 V: $selected"
grep -q "charge" <<<"$selected" || fail "no charge: $selected"
grep -q "energy" <<<"$selected" || fail "no energy: $selected"
grab selection-statistics

# CSV of the selection.
probe click actionExportSelection >/dev/null
choose_file "$HOME/selection.csv"
wait_until 20 test -s "$HOME/selection.csv" || fail "no CSV written"
head -n 1 "$HOME/selection.csv" | grep -q '^time_s,' || fail "CSV header: $(head -n 1 "$HOME/selection.csv")"
lines=$(($(wc -l < "$HOME/selection.csv") - 1))
first=$(sed -n 2p "$HOME/selection.csv" | cut -d, -f1)
last=$(tail -n 1 "$HOME/selection.csv" | cut -d, -f1)
awk -v f="$first" -v l="$last" -v n=$lines 'BEGIN { exit !(f > 28 && f < 32 && l > 88 && l < 92 && n > 5500 && n < 6500) }' ||
    fail "the CSV holds $lines records from $first to $last, not the selection"
count=$(grep -o "[0-9]* records" <<<"$selected" | head -n 1 | cut -d' ' -f1)
[ "$count" = "$lines" ] || fail "the statistics count $count records, the CSV $lines"

# The plot as a PNG.
probe click actionSavePlotImage >/dev/null
choose_file "$HOME/plot.png"
wait_until 20 test -s "$HOME/plot.png" || fail "no PNG written"
file -b "$HOME/plot.png" | grep -q "^PNG image" || fail "not a PNG: $(file -b "$HOME/plot.png")"
cp "$HOME/plot.png" "$E2E_OUT/saved-plot.png"

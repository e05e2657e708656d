#!/usr/bin/env bash
# The window in Ukrainian from the start, the control panel included; the
# language chosen in Settings switches it back at once; the empty tab tells
# what to do, with a unit and without one.
source "$(dirname "$0")/lib.sh"
printf '[Options]\nlanguage=1\n' >> "$ini_dir/Quenlor Ampora.ini"

start_app AMPORA_SIM_MODEL=500 AMPORA_SIM_OUTPUT=on
expect_probe 30 " Kelvane Power 500 підключено" title
expect_probe 10 "Живлення" text btnCheckPower
expect_probe 10 "Позначте до п’яти каналів і натисніть ▶, щоб почати запис" text centredHint
probe grab "$E2E_OUT/ukrainian.png" >/dev/null

probe click "Налаштування" >/dev/null
expect_probe 10 "Налаштування" title dialog
probe grabdialog "$E2E_OUT/settings-ukrainian.png" >/dev/null
[ "$(probe combo comboBoxLanguages 0)" = English ] || fail "the language list has no English first"
expect_probe 10 "Power" text btnCheckPower
expect_probe 10 "Tick up to five channels and press ▶ to record" text centredHint
probe closedialog >/dev/null

sim_control unplug
expect_probe 10 "Connect a Kelvane Power unit by USB" text centredHint
probe grab "$E2E_OUT/no-unit.png" >/dev/null
kill "$APP_PID"

#!/usr/bin/env bash
# Switched to Ukrainian in Settings, every text a user sees is Ukrainian at
# once and fits, at the window's first size: the window during a run,
# the statistics, the Update page and the recovery box. Only what the unit
# and the product are called stays as it is. The choice outlives a killed
# program; switched back, the window is English again.
source "$(dirname "$0")/lib.sh"

# The names the unit and its channels go by, which are not translated.
names='Kelvane Power( 500| 600)?|Quenlor Ampora|Ampora|USB[0-9]?|13\.8V|[0-9.,]+ ?(V|A|W|Wh|Ah|Hz|MB|ms|s)\b|\b(V|A|W|Wh|Ah|Hz|kHz|MB|ms|s)\b|°[CF]|Qt'

# english_free WHAT: no English left on what is shown.
english_free() {
    local left
    left=$(probe english "$names")
    [ -z "$left" ] || fail "still in English on $1: $left"
}

# nothing_clipped WHAT: every text fits where it is shown.
nothing_clipped() {
    local cut
    cut=$(probe clipped)
    [ -z "$cut" ] || fail "cut off on $1: $cut"
}

start_app AMPORA_SIM_MODEL=500 AMPORA_SIM_OUTPUT=on
expect_probe 30 " Kelvane Power 500 connected" title
size=$(probe size)
echo "first window size: $size"

probe click Settings >/dev/null
expect_probe 10 "Settings" title dialog
[ "$(probe combo comboBoxLanguages 1)" = "Українська" ] || fail "no Ukrainian in the language list"
expect_probe 10 "Налаштування" title dialog
probe closedialog >/dev/null
expect_probe 10 "error no dialog" title dialog
# At once, without a restart: the title and the channel table too.
expect_probe 10 " Kelvane Power 500 підключено" title
case "$(probe cell tableWidget 4 0)" in
    "#4: Температура"*) ;;
    *) fail "the channel table stayed English: $(probe cell tableWidget 4 0)" ;;
esac
[ "$(probe size)" = "$size" ] || fail "the window changed its size: $(probe size)"

# A run with a temperature among its channels.
expect_probe 20 1 enabled btnStart
for row in 0 1 4 6; do [ "$(probe tick tableWidget $row 1)" = 1 ] || fail "row $row not ticked"; done
probe combo comboBoxSampleRate 3 >/dev/null
probe click btnStart >/dev/null
wait_until 30 graph_beyond 3 3 || fail "the run does not reach 3 s: $(probe graph 0)"
grab run-ukrainian
english_free "the window during a run"
nothing_clipped "the window during a run"

probe click btnStop >/dev/null
expect_probe 20 1 enabled btnStart
probe click statisticsButton >/dev/null
expect_probe 10 1 visible statisticsText
statistics_shown() { case "$(probe plaintext statisticsText)" in *"#0"*) return 0 ;; *) return 1 ;; esac; }
wait_until 20 statistics_shown || fail "no statistics: $(probe plaintext statisticsText)"
case "$(probe plaintext statisticsText)" in
    *"Температура"*) ;;
    *) fail "channel names in the statistics: $(probe plaintext statisticsText)" ;;
esac
grab statistics-ukrainian
english_free "the statistics"
nothing_clipped "the statistics"

probe click Налаштування >/dev/null
expect_probe 10 "Налаштування" title dialog
probe tab tabWidget 2 >/dev/null
expect_probe 10 "Kelvane Power 500" text modelLabel
# The check at the connection failed while the window was English; asked
# again, the update server (a closed port here) is said not to answer.
probe click btnCheckUpdateFirm >/dev/null
fresh_failure() { case "$(probe text labelFWVersionAvailable)" in "Не вдалося зв’язатися"*) ! probe text labelFWVersionAvailable | grep -q Connection ;; *) return 1 ;; esac; }
wait_until 20 fresh_failure || fail "firmware check: $(probe text labelFWVersionAvailable)"
probe grabdialog "$E2E_OUT/update-ukrainian.png" >/dev/null
english_free "the Update page"
nothing_clipped "the Update page"
probe closedialog >/dev/null
expect_probe 10 "error no dialog" title dialog

# Killed, not closed: the language was kept when it was chosen, and the
# run left unsaved is offered back in Ukrainian.
kill -KILL "$APP_PID"
wait "$APP_PID" 2>/dev/null || true
APP_PID=
start_app AMPORA_SIM_MODEL=500 AMPORA_SIM_OUTPUT=on
expect_probe 30 "Відновлення записів" title dialog
probe grabdialog "$E2E_OUT/recovery-ukrainian.png" >/dev/null
english_free "the recovery box"
nothing_clipped "the recovery box"
probe click buttonLater >/dev/null
expect_probe 10 "error no dialog" title dialog

# And back: English everywhere at once.
expect_probe 30 " Kelvane Power 500 підключено" title
probe click Налаштування >/dev/null
expect_probe 10 "Налаштування" title dialog
probe tab tabWidget 2 >/dev/null
[ "$(probe combo comboBoxLanguages 0)" = English ] || fail "no English in the language list"
expect_probe 10 "Settings" title dialog
expect_probe 10 "Kelvane Power 500" text modelLabel
# The failed check at the connection still shows, in English words.
case "$(probe text labelFWVersionAvailable)" in
    "Could not reach the update server: "*) ;;
    *) fail "firmware row after the switch: $(probe text labelFWVersionAvailable)" ;;
esac
probe grabdialog "$E2E_OUT/update-english.png" >/dev/null
probe closedialog >/dev/null
expect_probe 10 " Kelvane Power 500 connected" title
case "$(probe cell tableWidget 4 0)" in
    "#4: Temperature"*) ;;
    *) fail "the channel table stayed Ukrainian: $(probe cell tableWidget 4 0)" ;;
esac
grab english-again
nothing_clipped "the English window"
# The search above sees English where there is some.
[ -n "$(probe english "$names")" ] || fail "no English found in the English window"
echo PASS

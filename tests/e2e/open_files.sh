#!/usr/bin/env bash
# Recordings named on the command line open in the window; a second start
# with files hands them to the running window and leaves at once. The usual
# keys open, show the help and quit; File → Recover recordings works at any time.
source "$(dirname "$0")/lib.sh"

for name in first second third; do
    "$AMPORA_MAKERECORDING" "$E2E_OUT/$name.ampora" 20 100 || fail "no recording made"
done

start_app_with() { # arguments of ampora
    : > "$AMPORA_PROBE_IN"
    : > "$AMPORA_PROBE_OUT"
    LD_PRELOAD="$AMPORA_SIM_LIB:$AMPORA_PROBE_LIB" "$AMPORA_BIN" "$@" >>"$E2E_OUT/app.log" 2>&1 &
    APP_PID=$!
}
tabs_have() { probe tabs | grep -q -- "$1"; }

start_app_with "$E2E_OUT/first.ampora"
wait_until 30 tabs_have first || fail "the file of the command line did not open: $(probe tabs)"

# Relative to the second start's own folder, with no unit library of its own.
(cd "$E2E_OUT" && "$AMPORA_BIN" second.ampora >>"$E2E_OUT/second.log" 2>&1) || fail "the second start failed"
wait_until 20 tabs_have second || fail "the handed file did not open: $(probe tabs)"
kill -0 "$APP_PID" || fail "the first instance did not survive"
# A missing file is reported by the window, not taken for a command.
(cd "$E2E_OUT" && "$AMPORA_BIN" missing.ampora >>"$E2E_OUT/second.log" 2>&1) || fail "the start with a missing file failed"
box=$(answer_box OK)
echo "$box" | grep -q "missing.ampora" || fail "missing file reported as: $box"

probe keylater Ctrl+O >/dev/null
choose_file "$E2E_OUT/third.ampora"
wait_until 20 tabs_have third || fail "Ctrl+O did not open: $(probe tabs)"

probe keylater F1 >/dev/null
box=$(answer_box Close)
echo "$box" | grep -q "ampora --help" || fail "F1 showed: $box"

probe click actionRecover >/dev/null
box=$(answer_box OK)
echo "$box" | grep -q "no unsaved recordings" || fail "recover said: $box"
grab files-open

probe keylater Ctrl+Q >/dev/null
status=0
wait_until 20 bash -c "! kill -0 $APP_PID 2>/dev/null" || fail "Ctrl+Q did not quit"
wait "$APP_PID" || status=$?
APP_PID=
[ "$status" -eq 0 ] || fail "quit with status $status"
echo "PASS"

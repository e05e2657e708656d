#!/usr/bin/env bash
# With the window running and holding the unit, `ampora status` answers
# through it and `ampora output off` reaches the unit; both without a display.
# `ampora record` names the window instead.
# The window and the commands share a session bus of this test's own.
if [ -z "${E2E_OWN_BUS:-}" ]; then
    command -v dbus-run-session >/dev/null || { echo "SKIP: no dbus-run-session"; exit 77; }
    E2E_OWN_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
source "$(dirname "$0")/lib.sh"

start_app
expect_probe 30 " Kelvane Power 500 connected" title

# The window learns the output's state from its next question to the unit.
status_says() { env -u DISPLAY "$AMPORA_BIN" status | grep -q "$1"; }
wait_until 20 status_says "^Kelvane Power 500 500200000001: output on, 13.8V .*(from the window)$" ||
    fail "status said: $(env -u DISPLAY "$AMPORA_BIN" status 2>&1)"
json=$(env -u DISPLAY "$AMPORA_BIN" status --json) || fail "status --json failed"
echo "$json" | grep -q '"connected":true' || fail "status --json said: $json"

answer=$(env -u DISPLAY "$AMPORA_BIN" output off) || fail "output off failed: $answer"
[ "$answer" = "Output off (through the window)" ] || fail "output off said: $answer"
wait_trace 'write text "PSW0\r\n"'
wait_until 20 status_says "output off" || fail "the window never saw the output off"

# record does not fight the window for the unit: it names the holder and leaves.
status=0
said=$(env -u DISPLAY "$AMPORA_BIN" record --duration 1 -o "$E2E_OUT/never.ampora" 2>&1) || status=$?
[ "$status" = 1 ] || fail "record beside the window ended with $status: $said"
echo "$said" | grep -q "^ampora: the window holds the unit 500200000001" || fail "record said: $said"
[ ! -e "$E2E_OUT/never.ampora" ] || fail "record made a file"
echo "PASS"

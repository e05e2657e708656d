#!/usr/bin/env bash
# An update server on loopback answers every check with XML nested 100 000
# levels deep. The app asks it at start (software), at the unit's connection
# (firmware) and from the settings dialog's Update page; its main thread is
# never kept from its events for 100 ms, it stays up, and the page shows both
# checks as failed. The app trusts the server's certificate the way it trusts
# any other: from the system's certificate folder, here replaced by one that
# holds only the test certificate, in a private mount namespace.
source "$(dirname "$0")/lib.sh"

if ! unshare -rm true 2>/dev/null || [ ! -d /etc/ssl/certs ]; then
    echo "SKIP: no private mount namespace or no system certificate folder here"
    exit 77
fi
server_dir="$E2E_OUT/server"
certs="$E2E_OUT/certs"
requests="$E2E_OUT/requests.log"
ini="$ini_dir/Quenlor Ampora.ini"
mkdir -p "$server_dir" "$certs"

# Under the 1 MB limit on information, so the depth bound is what refuses it.
body="$server_dir/deep.xml"
{
    printf '<update>'
    printf '<a>%.0s' $(seq 100000)
    printf '</a>%.0s' $(seq 100000)
    printf '</update>'
} > "$body"

"$AMPORA_HTTPSSERVE" "$server_dir" "$body" /getsoftware /getfirmware >"$requests" 2>"$E2E_OUT/server.log" &
SERVER_PID=$!
trap 'stop_app; kill "$SERVER_PID" 2>/dev/null || true' EXIT
wait_until 60 test -s "$server_dir/port" || fail "the server did not start: $(cat "$E2E_OUT/server.log")"
# Named by subject hash, as the entries of a certificate folder are.
cp "$server_dir/server.crt" "$certs/$(openssl x509 -hash -noout -in "$server_dir/server.crt").0"
printf '[Update]\nserver=https://127.0.0.1:%s\n' "$(cat "$server_dir/port")" > "$ini"

: > "$AMPORA_PROBE_IN"
: > "$AMPORA_PROBE_OUT"
AMPORA_SIM_START=unplugged unshare -rm sh -c '
    mount --bind "$1" /etc/ssl/certs || exit 1
    export LD_PRELOAD="$2"
    shift 2
    exec "$@"' sh "$certs" "$AMPORA_SIM_LIB:$AMPORA_PROBE_LIB" "$AMPORA_BIN" >>"$E2E_OUT/app.log" 2>&1 &
APP_PID=$!

alive() { kill -0 "$APP_PID" 2>/dev/null || fail "the app is gone: $(tail -n 5 "$E2E_OUT/app.log")"; }
requests_of() { grep -c "^$1" "$requests" || true; }
# expect_no_freeze WHAT: the longest main-thread gap since the last reset.
expect_no_freeze() {
    local gap
    gap=$(probe gap)
    echo "longest main-thread gap, $1: $gap ms"
    [ "$gap" -lt 100 ] || fail "the main thread was held $gap ms $1"
}

# The measure starts before either check: the unit comes in after it.
expect_probe 30 "Quenlor Ampora" title
probe gap reset >/dev/null
[ ! -s "$requests" ] || fail "a check came before the measure: $(cat "$requests")"
sim_control plug
expect_probe 10 " Kelvane Power 500 connected" title
# Both automatic checks are answered once their check times are stored.
wait_until 30 grep -q '^software=' "$ini" || fail "no software check at start: $(cat "$requests")"
wait_until 30 grep -q '^firmware_' "$ini" || fail "no firmware check at connection: $(cat "$requests")"
[ "$(requests_of /getsoftware)" = 1 ] && [ "$(requests_of /getfirmware)" = 1 ] ||
    fail "the server saw: $(cat "$requests")"
expect_no_freeze "during the automatic checks"
alive

probe click Settings >/dev/null
expect_probe 10 Settings title dialog
[ "$(probe tab tabWidget 2)" = Update ] || fail "no Update page: $(probe tabs)"
# The dialog is filled once the unit's block is in.
expect_probe 10 30 value spinBoxMinutes_2
probe gap reset >/dev/null
probe click btnCheckUpdateSoft >/dev/null
probe click btnCheckUpdateFirm >/dev/null
failed="The update server answered, but the answer could not be used: The update information could not be read."
expect_probe 30 "$failed" text labelSWVersionAvailable
expect_probe 30 "$failed" text labelFWVersionAvailable
expect_probe 5 1 visible labelSWVersionAvailable
[ "$(requests_of /getsoftware)" = 2 ] && [ "$(requests_of /getfirmware)" = 2 ] ||
    fail "the server saw: $(cat "$requests")"
expect_no_freeze "during the checks from the dialog"
# Neither check offers anything.
expect_probe 5 0 visible buttonSWDownload
expect_probe 5 0 visible buttonFWUpdate
[ "$(probe grabdialog "$E2E_OUT/update-failed.png")" = ok ] || fail "could not grab the dialog"
alive

# Each of the four answers was refused for its depth, not for its size.
[ "$(grep -c 'nested deeper than 32 levels' "$E2E_OUT/app.log")" = 4 ] ||
    fail "the app log says: $(grep -i xml "$E2E_OUT/app.log")"
probe closedialog >/dev/null
expect_probe 10 "error no dialog" title dialog
grab after-checks
alive
echo PASS

#!/usr/bin/env bash
# A unit that is attached but may not be opened (no udev rule: the HID
# library lists it without its strings and cannot open it) is not shown as
# "no device": the window says so, why, and names the fix.
source "$(dirname "$0")/lib.sh"

start_app AMPORA_SIM_NO_PERMISSION=1
expect_probe 30 "Quenlor Ampora - unit found but cannot be opened" title
status=$(probe status)
case "$status" in
    *"no permission to open"*"60-kelvane-power.rules"*"udevadm"*"color: red") ;;
    *) fail "status bar: $status" ;;
esac
case "$status" in
    *"not implemented"*) fail "the HID library's empty error text is shown: $status" ;;
esac
grab open-denied
screenshot open-denied-screen   # the box with the fix is a window of its own
echo PASS

#!/usr/bin/env bash
# End-to-end tests of the settings editor on a private Xvfb display, with real
# key and mouse events (xdotool and the XTest helper xkey).
#
#   e2e_tweak.sh <scenario> <RKT2_Tweak> <xkey> [screenshot folder]
#
# Scenarios:
#   capture      capture Up for the right player's Up and Right Ctrl for the
#                left player's Serve, close one capture without a key, toggle
#                "Play in Window" and the rollback check box, close with the
#                close box; the file must differ from the prepared one in
#                exactly those values.
#   launch       no settings file; Enter in the port field presses "Launch
#                RKT", which writes the defaults and starts the RKT2 beside
#                the editor (a stand-in script) in the editor's folder.
#   writeerror   a read-only settings file: "Close" shows the error and the
#                dialog stays; once writable, "Close" saves.
#   taborder     from the port field, Tab reaches the packet rate and then the
#                host address, where an address is typed; then the rollback
#                check box (Space turns it off) and the input delay list (Down
#                chooses "0 frames"); six more Tabs reach "Play in Window"
#                past the right player's five keys; Space toggles it.
#   screenshots  saves tweak.png and tweak_capture.png into the given folder.
set -euo pipefail

scenario=$1
tweak_bin=$2
xkey=$3
shots=${4:-}

# A sanitizer build of the editor reports leaks of the desktop libraries, not ours.
export LSAN_OPTIONS="suppressions=$(cd "$(dirname "$0")" && pwd)/lsan_gui.supp:print_suppressions=0${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

# Every wait is bounded, so a broken build fails instead of hanging CI.
WAIT_SECONDS=30

. "$(dirname "$0")/../support/e2e.sh"
# Blanks in every path the editor is given.
e2e_init "tweak e2e $scenario" "rkt2 tweak e2e.XXXXXX"
e2e_on_cleanup() {
    if [ -f "$work/watchdog.pid" ]; then kill "$(cat "$work/watchdog.pid")" 2>/dev/null || true; fi
}

# Polls `$@` until it succeeds; the only way to wait for another process's
# window or file to appear.
wait_for() { wait_until "$WAIT_SECONDS" "$@"; }

start_editor() {
    cp "$tweak_bin" "$appdir/RKT2_Tweak"
    # Started from another folder: the editor must find its files by itself.
    (cd / && exec "$appdir/RKT2_Tweak") >"$work/app.log" 2>&1 &
    app_pid=$!
    e2e_track "$app_pid"
    # A hung editor is ended, so `wait` below is bounded too.
    (
        sleep $((WAIT_SECONDS * 2)) &
        echo $! >"$work/watchdog.pid"
        wait $! && kill "$app_pid"
    ) >/dev/null 2>&1 &
    main_win=$(window_of "$app_pid" '^RKT2 Tweaker$' "$WAIT_SECONDS")
    [ -n "$main_win" ] || fail "main dialog did not appear"
}

# The editor's other visible top-level window of the given client size.
find_window_of_size() {
    local want_w=$1 want_h=$2 w geometry WIDTH HEIGHT X Y SCREEN
    for w in $(xdotool search --all --onlyvisible --pid "$app_pid" 2>/dev/null); do
        [ "$w" = "$main_win" ] && continue
        # The window may be gone between the search and this question.
        geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null) || continue
        eval "$geometry"
        if [ "$WIDTH" = "$want_w" ] && [ "$HEIGHT" = "$want_h" ]; then
            echo "$w"
            return 0
        fi
    done
    return 1
}

capture_win=""
open_capture() { # x y of a key field in the main dialog's client area
    xdotool mousemove --window "$main_win" "$1" "$2" click 1
    wait_for find_window_of_size 295 185 >/dev/null || fail "capture dialog did not appear"
    capture_win=$(find_window_of_size 295 185)
    "$xkey" focus "$capture_win"
}

capture_closed() { ! xdotool getwindowgeometry "$capture_win" >/dev/null 2>&1 || ! find_window_of_size 295 185 >/dev/null; }

wait_exit() {
    local rc=0
    wait "$app_pid" || rc=$?
    app_pid=""
    [ $rc -eq 0 ] || fail "editor ended with status $rc"
}

# Places in the client area (pixels): key fields are at x 59..153 of their
# group, 19 high; right group top 41, left group top 234; rows 24 apart from 22.
# Options at 184,258 ("Play in Window" at 8,16 in it); the rollback check box
# at 199,203; "Close" at 371,430.
key_field() { # group_top row -> "x y"
    echo "100 $(($1 + 22 + 24 * $2 + 9))"
}

# The editor's folder. For the launch, blanks and shell characters in it:
# nothing may pass through a shell.
appdir="$work/app"
[ "$scenario" != launch ] || appdir="$work/it's \$(here) & there"
mkdir -p "$appdir"
e2e_display

case "$scenario" in
capture)
    # Canonical spelling, so that an unchanged value is rewritten as the same
    # text; the file name in lower case, as a player may have it.
    cat >"$appdir/settings.ini" <<'INI'
[Settings]
Userconfig=fast
court=Grass
music=track02.mp3
SingleName1=Anna
SingleName2=Ben
DoubleName1=Cleo
DoubleName2=Dan
AI=3
AIConfig1=easy
AIConfig2=normal
AIConfig3=normal
AIConfig4=hard
AIConfig5=hard
NetProtocol=TCP/IP
NetPort=2300
NetPacketsPerSecond=30
NetHost=192.168.1.20:4001
NetRollback=0
NetInputDelay=2
Multi=2
ColorDepth=32
FullScreen=1
AudioEnabled=1
HardwareFlip=0
VerticalSync=1
AudioFrequency=22050
Pad1=1
Pad2=-1
WindowWidth=1000
WindowHeight=750
IntegerScaling=1
RecordReplays=1
Comment=kept as it is
[Keys1]
up=0
down=40
left=37
right=39
fire=13
[Keys2]
up=87
down=83
left=65
right=68
fire=0
[Extra]
owner=someone else
INI
    sed -e '/^\[Keys1\]/,/^\[/ s/^up=0$/up=38/' \
        -e '/^\[Keys2\]/,/^\[/ s/^fire=0$/fire=163/' \
        -e 's/^FullScreen=1$/FullScreen=0/' -e 's/^NetRollback=0$/NetRollback=1/' \
        "$appdir/settings.ini" >"$work/expected.ini"
    cp "$appdir/settings.ini" "$work/original.ini"
    start_editor

    # Right player's Up: the Up arrow.
    open_capture $(key_field 41 0)
    "$xkey" key Up
    wait_for capture_closed || fail "capture dialog did not close on Up"

    # Left player's Up: the capture closed without a key leaves it as it was.
    open_capture $(key_field 234 0)
    "$xkey" close "$capture_win"
    wait_for capture_closed || fail "capture dialog did not close on request"

    # Left player's Serve: Right Ctrl, a key xdotool cannot name apart.
    open_capture $(key_field 234 4)
    "$xkey" key Control_R
    wait_for capture_closed || fail "capture dialog did not close on Right Ctrl"

    # "Play in Window", and the rollback check box under the host address.
    xdotool mousemove --window "$main_win" 200 282 click 1
    xdotool mousemove --window "$main_win" 211 211 click 1
    cmp -s "$appdir/settings.ini" "$work/original.ini" || fail "file written before the dialog closed"

    "$xkey" close "$main_win" # the close box
    wait_exit
    [ ! -e "$appdir/Settings.ini" ] || fail "a second file was created beside settings.ini"
    diff -u "$work/expected.ini" "$appdir/settings.ini" || fail "settings file differs from the expected one"
    ;;

launch)
    # Blanks and shell characters in the folder: nothing passes through a shell.
    cat >"$appdir/RKT2" <<'SH'
#!/bin/sh
{ pwd; echo "args=$#"; } > started.tmp && mv started.tmp started.txt
SH
    chmod +x "$appdir/RKT2"
    start_editor
    # Focus in the port field, then Enter: the default button "Launch RKT".
    xdotool mousemove --window "$main_win" 250 96 click 1
    "$xkey" focus "$main_win"
    "$xkey" key Return
    wait_exit
    wait_for test -f "$appdir/started.txt" || fail "RKT2 was not started"
    [ "$(sed -n 1p "$appdir/started.txt")" = "$appdir" ] || fail "RKT2 ran in $(sed -n 1p "$appdir/started.txt")"
    [ "$(sed -n 2p "$appdir/started.txt")" = "args=0" ] || fail "RKT2 got arguments"
    [ -f "$appdir/Settings.ini" ] || fail "Settings.ini not written before the launch"
    grep -qx 'FullScreen=1' "$appdir/Settings.ini" || fail "defaults not written"
    grep -qx 'NetPort=4000' "$appdir/Settings.ini" || fail "defaults not written"
    ;;

writeerror)
    printf '[Settings]\nFullScreen=1\n' >"$appdir/Settings.ini"
    chmod 444 "$appdir/Settings.ini"
    start_editor
    xdotool mousemove --window "$main_win" 200 282 click 1 # Play in Window
    xdotool mousemove --window "$main_win" 400 442 click 1 # Close
    # The error's message box; the dialog must still be there behind it.
    box=""
    find_box() {
        local w
        for w in $(xdotool search --all --onlyvisible --pid "$app_pid" 2>/dev/null); do
            [ "$w" != "$main_win" ] && box=$w && return 0
        done
        return 1
    }
    wait_for find_box || fail "no message box for the write error"
    kill -0 "$app_pid" || fail "editor ended on a write error"
    xdotool getwindowgeometry "$main_win" >/dev/null || fail "dialog closed on a write error"
    "$xkey" focus "$box"
    "$xkey" key Return
    no_box() { ! xdotool getwindowgeometry "$box" >/dev/null 2>&1 || ! find_box; }
    wait_for no_box || fail "message box did not close"
    grep -qx 'FullScreen=1' "$appdir/Settings.ini" || fail "read-only file changed"
    chmod 644 "$appdir/Settings.ini"
    xdotool mousemove --window "$main_win" 400 442 click 1 # Close again
    wait_exit
    grep -qx 'FullScreen=0' "$appdir/Settings.ini" || fail "the change was lost after the write error"
    ;;

taborder)
    printf '[Settings]\nFullScreen=1\nNetPort=4000\n' >"$appdir/Settings.ini"
    start_editor
    xdotool mousemove --window "$main_win" 250 96 click 1 # the port field
    "$xkey" focus "$main_win"
    # Packets per second, then the host address: type one there.
    "$xkey" key Tab
    "$xkey" key Tab
    for k in 1 0 period 0 period 0 period 5; do "$xkey" key "$k"; done
    # The rollback check box: off. The input delay list: "Automatic" to "0 frames".
    "$xkey" key Tab
    "$xkey" key space
    "$xkey" key Tab
    "$xkey" key Down
    # Five key fields, Play in Window.
    for _ in 1 2 3 4 5 6; do "$xkey" key Tab; done
    "$xkey" key space
    "$xkey" close "$main_win"
    wait_exit
    grep -qx 'FullScreen=0' "$appdir/Settings.ini" || fail "Tab order did not reach Play in Window"
    grep -qx 'NetHost=10.0.0.5' "$appdir/Settings.ini" || fail "host address not typed after the packet rate"
    grep -qx 'NetPort=4000' "$appdir/Settings.ini" || fail "port changed"
    grep -qx 'NetRollback=0' "$appdir/Settings.ini" || fail "the rollback check box not reached after the host address"
    grep -qx 'NetInputDelay=0' "$appdir/Settings.ini" || fail "the input delay list not reached after the rollback box"
    ;;

screenshots)
    [ -n "$shots" ] || fail "no screenshot folder given"
    cat >"$appdir/Settings.ini" <<'INI'
[Settings]
NetPort=4000
NetPacketsPerSecond=20
FullScreen=0
AudioFrequency=44100
[Keys1]
up=38
down=40
left=37
right=39
fire=163
[Keys2]
up=87
down=83
left=65
right=68
fire=40
INI
    start_editor
    xdotool mousemove 5 5
    eval "$(xdotool getwindowgeometry --shell "$main_win")"
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" "$shots/tweak.png"
    open_capture $(key_field 41 0)
    import -window root "$shots/tweak_capture.png"
    "$xkey" close "$capture_win"
    wait_for capture_closed || fail "capture dialog did not close"
    "$xkey" close "$main_win"
    wait_exit
    ;;

*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "PASS: $scenario"

#!/usr/bin/env bash
# Runs a test program in real X11 windows on a private Xvfb display (no window
# manager) and answers its status.
#   under_xvfb.sh <WxHxD> <program> [arguments...]
set -euo pipefail
. "$(dirname "$0")/e2e.sh"
e2e_init "under Xvfb"
e2e_display "$1"
shift
e2e_real_window
export SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy
status=0
"$@" || status=$?
exit "$status"

#!/usr/bin/env bash
# The program's own look at the display before Qt connects must not leave
# an X server without clients in between: such a server resets itself when
# its last client goes and refuses one that comes meanwhile. So, on a
# server that resets (no -noreset) and that nothing else is connected to,
# the program starts again and again and must stay up every time.
. "$(dirname "$0")/lib.sh"

ROUNDS=20
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$E2E_WORK/display" 2>"$E2E_WORK/xvfb.log" &
XVFB_PID=$!
wait_until "Xvfb gave no display number" test -s "$E2E_WORK/display"
export DISPLAY=":$(head -n 1 "$E2E_WORK/display")"
for ((round = 1; round <= ROUNDS; round++)); do
    QT_QPA_PLATFORM=xcb "$KARVO" --sim-signal demo >"$E2E_WORK/stdout" 2>"$E2E_WORK/stderr" &
    KARVO_PID=$!
    sleep 1  # no other client meanwhile
    kill -0 "$KARVO_PID" 2>/dev/null || fail "start $round of $ROUNDS ended on a server with no other client"
    kill "$KARVO_PID"
    wait "$KARVO_PID" 2>/dev/null
    KARVO_PID=""
done
echo PASS

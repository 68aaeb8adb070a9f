// The user is told when the instrument did not answer a request within the
// link's time limit: the readings shown are then probably the bus's fill
// bytes, not a picture, and a reset probably never arrived.
#pragma once

#include "platform/win/wintypes.h"

enum NO_ANSWER_REQUEST {
    NO_ANSWER_SCAN,       // SingleScan: told every time
    NO_ANSWER_RESET,      // Reset: told every time
    NO_ANSWER_AUTOSCAN,   // an AutoScan tick: told once, then again only after a scan in time
};

// Called after a request that found the instrument ready: shows the stop
// box when a wait of that request ran out (LastRequestTimedOut).
void TellIfNoAnswer(NO_ANSWER_REQUEST request);

// The box's text for a request (UTF-8).
LPCSTR NoAnswerText(NO_ANSWER_REQUEST request);

// Forgets that AutoScan has told it (a new dialog).
void ForgetNoAnswer();

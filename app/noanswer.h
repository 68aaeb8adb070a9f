// The user is told when the instrument did not answer a request within the
// link's time limit: the readings shown are then probably the bus's fill
// bytes, not a picture, and a reset probably never arrived. The box says
// how long the program waited.
#pragma once

#include <cstdint>
#include <string>

enum NO_ANSWER_REQUEST {
    NO_ANSWER_SCAN,       // SingleScan
    NO_ANSWER_RESET,      // Reset
    NO_ANSWER_AUTOSCAN,   // an AutoScan tick, after which AutoScan has been switched off
};

// Called after a request that found the instrument ready: shows the stop
// box when a wait of that request ran out (LastRequestTimedOut).
void TellIfNoAnswer(NO_ANSWER_REQUEST request);

// The box's text for a request whose waits that ran out took waitedMs
// together (UTF-8).
std::string NoAnswerText(NO_ANSWER_REQUEST request, uint32_t waitedMs);

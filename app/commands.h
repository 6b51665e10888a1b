// The PC command protocol: the command loop of the PC-driven modes and the dispatch of each
// command record to its handler.
#pragma once

#include "records.h"

// The command loop of modes 1, 4, 5, 10 and 300; never returns.
[[noreturn]] void CmdLoop();
// Carries out one command and sends its replies.
void DoCommand(CmdRecord& cmd);
// The opening records: identity, SD card state, version, hardware version, addresses.
void initmsgs();

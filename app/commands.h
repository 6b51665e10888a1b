// The PC command protocol: 32-byte command records in, message records and data blocks out.
#pragma once

#include <cstdint>

#pragma pack(push, 1)
struct CmdRecord {
    int32_t Id;
    int32_t P1;
    int32_t P2;
    char Text[20];  // NUL-terminated, at most 19 characters
};
#pragma pack(pop)
static_assert(sizeof(CmdRecord) == 32);

// The command loop of modes 1, 4, 5, 10 and 300; never returns.
[[noreturn]] void CmdLoop();
// Reads one command record; a result below 1 means no command.
int ReadCmd(CmdRecord& cmd);
// Carries out one command and sends its replies.
void DoCommand(CmdRecord& cmd);
// A record with code and value and an empty text; the result of SendMsg.
int SendCode(int code, int value);
// A record with code, value and text (cut at 39 characters).
int Reply(int code, int value, const char* text = "");
// The opening records: identity, SD card state, version, hardware version, addresses.
void initmsgs();

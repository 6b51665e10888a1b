// The records of the PC link as the control program uses them: 32-byte command records in,
// message records out, and the wait for the PC's data on the data channel.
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

// Reads one command record; a result below 1 means no command.
int ReadCmd(CmdRecord& cmd);
// A record with code and value and an empty text; the result of SendMsg.
int SendCode(int code, int value);
// A record with code, value and text (cut at 39 characters).
int Reply(int code, int value, const char* text = "");
// Reads up to count bytes of the data channel, pausing about a millisecond after each empty
// read; 0 or less when the PC has gone (link lost in the LAN modes, or still nothing after
// emptyLimit reads).
int ReadSome(void* data, int count, int emptyLimit);

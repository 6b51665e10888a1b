// The algorithm program's driver: the operation table contract, the command-line tags and the
// process state that the rest of the framework shares. The framework supplies main(); a program
// supplies OpTable.
#pragma once

#include <cstdint>

using OpHandler = void (*)();

struct OpEntry {
    char name[20];
    OpHandler handler;
};
static_assert(sizeof(void*) != 4 || sizeof(OpEntry) == 24, "a record is 24 bytes on the board");

// Defined by each algorithm program: "AUTO" first (no handler), "$" last (no handler).
extern OpEntry OpTable[];

enum : int {
    kExitSuccess = 5,
    kExitFailure = 1,
    kExitSetupFailure = 255,
    kExitBadOperation = 254,
};

extern int WorkMode;   // 1, 2, 4, 5, 10, 300, or 0 without a tag
extern int WriteBack;  // 1: read-back data is written into the project file
extern int HwVersion;  // 0, 1 or 2 (2: the LAN board, no LCD)
extern char ProjectName[32];
extern int CurOp;
extern int BlankCheckRunning;
extern int BlankRetryPending;

// Runs operation index of the table with its start and end records.
void RunOp(int index);

// The algorithm program's entry, called by the framework's main.
int AlgMain(int argc, char** argv);

// True in work modes 1, 4 and 300, where job data moves over the PC link.
bool RemoteMode();
// True in work modes 4 and 5: records, commands and data over the TCP link instead of the USB
// nodes.
bool LanMode();

// Sets WorkMode, WriteBack and HwVersion from the joined tag argument.
void ApplyTags(const char* tags);
// The operation an argument or AUTO-sequence character names: '0'-'9' and decimal text give
// their number, one letter 'A'-'F'/'a'-'f' gives 10 to 15; -1 for any other first character.
int OpNumber(const char* text);
// Records in OpTable before "$".
int OpCount();

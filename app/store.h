// The project store on the SD card ("/tmp/mmc"): select, check, store, send and remove
// project files, and the checks of their head blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "framework/params.h"

// Selects the project named by ProjectName: 0 selected and unpacked, -1 cannot be opened or
// empty, -3 locked (CountLeft 0), -4 fails Chkprj.
int SelectPrj();
// Opens the project named by ProjectName as the open project file (closing one still open)
// and reads its head blocks into PrjHead, PrjInf and Param: the file's size, -1 when it cannot
// be opened.
int64_t OpenSelectedPrj();
// Chkprj of the copies against the file's size; the LAN board runs no head check.
bool HeadChecked(int64_t size);
// Unpacks the open project file into the working files: the program, buffer 0 of a player
// program (tellPlayer: console "#S:algo:%d"), and the FPGA images; the file stays open.
void UnpackPrj(bool tellPlayer);
// 0 valid, 1 name or description too long, 2 bad buffer count, 3 the last buffer does not end
// at the end of the file.
int Chkprj(const PrjHeader& head, const ParamBlock& param, const PrjInfo& info, int64_t size);
// The integrity check of command 8 sub-command 3 with its reply: 0 intact, 1 not.
int CheckPrjFile(const char* name);
// The 32-bit wrapping sum of the length / 4 little-endian words of block.
uint32_t WordSum(const void* block, size_t length);
// 1 when "/proc/partitions" lists an "mmcblk" device, 0 when not, -1 when unreadable.
int SdPresent();
// Reselects the project whose name is set (start of standalone mode).
int LoadLastPrj();
// Entries of "/tmp/mmc" that are not directories and whose names contain ".prj".
int CountPrj();
// The path of an entry of "/tmp/mmc".
std::string CardPath(const char* name);
// The open project file (PrjFile): the selected project's, opened for update when none is
// open; false when it cannot be opened.
bool OpenPrjFile();
void ClosePrjFile();
// A name from the PC that stays one entry of "/tmp/mmc" (no "/", "\\" or "..", not empty).
bool PcNameSafe(const char* name);
// Removes the part of a project that a store cut off by a kill or a power loss left on the
// card; called once the card is mounted.
void DropInterruptedStore();

struct dirent;
// A directory entry of dir that is itself a directory.
bool IsDirectory(const char* dir, const dirent* entry);

// Commands 6, 7, 9 and 10 with their replies.
void StorePrj(const char* name, long long length);
void CmdSelectPrj(const char* name);
void SendPrj(const char* name, long long length);
void RemovePrj(const char* name);

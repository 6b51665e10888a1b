// Setting up a fresh sandbox as a board the programs can start on: the directories of the
// board's file system, the board description with its defaults, the settings file, and the
// kernel's "/proc/cmdline" and "/proc/partitions" as the description makes them.
// Tests and tools call it once per sandbox before starting any board program.
#pragma once

#include <map>
#include <string>

namespace sim {

// The card's size in 1 KiB blocks when the description names none.
constexpr long kDefaultSdBlocks = 1931264;

// description: "key = value" lines appended after the defaults (a later line wins). Keys:
//   board.hwversion   0, 1 (default) or 2 (the LAN board)
//   board.ispsn       the identity value of "ispsn=" (default from the hardware version)
//   board.cmdline     the whole kernel command line, in place of the generated one
//   sd.present, sd.partition (1: the card has "mmcblk0p1"), sd.blocks, sd.password (six
//   digits), sd.locked (default 1 when a password is set)
//   settings.cip, settings.sip, settings.spt, settings.version, settings.options,
//   settings.loglevel: the settings file written when the sandbox has none
void PrepareBoard(const std::string& root, const std::string& description = "");

// Takes the SD card anew from this process's board description (a card swap).
void ReloadSdCard();

// The description of a sandbox as PrepareBoard wrote it (for set-up code outside the board).
std::map<std::string, std::string> ReadBoardDescription(const std::string& root);

// The "/proc/partitions" text for a card (no mmcblk lines without a readable card).
std::string PartitionsText(bool readable, bool partition, long blocks);

// The identity value for a hardware version ("T100012300250101" plus "", "A" or "D").
std::string DefaultIspsn(int hwVersion);

}  // namespace sim

// What a BDM chip saw, for tests and benchmarks: its wire, its resets and its flash module.
// On the board every process's counts add up in "$ROOT/.board/bdm.stats" (this struct).
#pragma once

#include <cstdint>

namespace sim::bdm {

struct Counts {
    uint32_t powerUps = 0;
    uint32_t resets = 0;             // reset releases
    uint32_t backgroundEntries = 0;  // reset released with the wire low
    uint32_t syncAnswers = 0;
    uint32_t commands = 0;    // memory commands carried out
    uint32_t lostEdges = 0;   // falling edges sooner than a bit cell after the last one
    uint32_t earlyReads = 0;  // reads shifted out before their data was fetched
    uint32_t launches = 0;    // flash commands started
    uint32_t accessErrors = 0;
    uint32_t unitsProgrammed = 0;
    uint32_t unitsProgrammedTwice = 0;  // programmed again without an erase in between
    uint32_t erases = 0;
    // The flash clock (Hz) of the last erase and of the last program command.
    uint32_t eraseFclkHz = 0, programFclkHz = 0;
    uint32_t reserved = 0;
    uint64_t flashBusyNs = 0;  // the time the flash module spent on commands
    // Writes to the preset's watched registers: how many, and the last value.
    uint32_t watchedWrites[4] = {};
    uint32_t watchedLast[4] = {};
};

}  // namespace sim::bdm

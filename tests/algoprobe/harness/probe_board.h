// A fresh test board for the probe program, and the probe's chip-state file on it.
#pragma once

#include <cstdint>

#include "test_board.h"

class ProbeBoard : public TestBoard {
  public:
    explicit ProbeBoard(const BoardSetup& setup = {}) : TestBoard(setup) {}

    // The probe's chip-state file: the "not blank" flag and the memory image.
    void SetChip(bool notBlank, const Bytes& memory = {}, uint32_t at = 0) const;
    bool ChipNotBlank() const;
    Bytes ChipMemory(uint32_t at, size_t count) const;
};

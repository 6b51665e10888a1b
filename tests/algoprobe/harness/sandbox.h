// A fresh simulated board per test: the sandbox directory, its device nodes and working files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "board_files.h"

using Bytes = std::vector<uint8_t>;

class Sandbox : public BoardFiles {
  public:
    // A prepared board with the nodes made and "/tmp/failinfo" created empty.
    explicit Sandbox(const std::string& description = "");

    // The probe's chip-state file: the "not blank" flag and the memory image.
    void SetChip(bool notBlank, const Bytes& memory = {}, uint32_t at = 0) const;
    bool ChipNotBlank() const;
    Bytes ChipMemory(uint32_t at, size_t count) const;
};

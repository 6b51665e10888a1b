// The SPI NOR chip model of the control program's tests: the project of nor_spi_sectorunprotect
// for the model's default preset, and the chip's array file. Tests that use it define
// NOR_PROGRAM as the program's path.
#pragma once

#include <cstddef>
#include <cstdint>

#include "board_fixture.h"
#include "prjbuild.h"

namespace e2e {

constexpr char kNorBoard[] = "target = spinor\ntarget.preset = hybrid32m_bottom\n";
constexpr size_t kNorChipBytes = 32u << 20;
constexpr size_t kNorImage = 0x10000;  // area 0 and buffer 0 of the project

// The program with its operation names, AUTO as ReadId, Erase, BlankCheck, Program, Verify,
// the preset's ID and a patterned 64 KiB buffer.
prjbuild::Project NorProject();
// The chip holding value everywhere: its array file, made before the model first maps it.
void NorChip(const Board& board, uint8_t value);
Bytes NorChipBytes(const Board& board, size_t at, size_t count);

}  // namespace e2e

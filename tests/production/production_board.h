// What the production tests share: SPI NOR projects that program one area of the chip each,
// the outcome line of a production AUTO run, and the board's own count of what it did.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "keypad.h"

namespace e2e {

// nor_spi_sectorunprotect's project for the chip addresses [start, end): buffer 0 holds a
// pattern of seed over that area (and 0xFF before it); AUTO as autoSeq (default ReadId,
// Program, Verify, which leaves the rest of the chip as it is).
prjbuild::Project NorAreaProject(uint32_t start, uint32_t end, uint32_t seed,
                                 const std::string& autoSeq = "124");
// The serial number on: the record (the buffer digit, an address field, the value's byte
// pairs) for the length bytes of buffer 0 at at, stepped by 1 in format.
void WithSerialNumber(prjbuild::Project& project, const std::string& record, uint32_t at,
                      uint32_t length, uint8_t format);
// The area's bytes of such a project.
Bytes AreaImage(const prjbuild::Project& project, uint32_t start, uint32_t end);

// Line 3 after a production AUTO run: "  AUTO " and the outcome at column 13.
std::string AutoRow(const std::string& outcome);

// The LEDs (busy, fail, pass) once they show expected, or as they are after 3 s.
std::array<int, 3> Leds(Board& board, const std::array<int, 3>& expected);

void Pause(int ms);

// How often needle occurs in text.
size_t Count(const std::string& text, const std::string& needle);
// The number of times the control program unpacked a project ("chmod 755 /tmp/algo" in the
// board's shell log).
size_t Unpacks(const Board& board);

}  // namespace e2e

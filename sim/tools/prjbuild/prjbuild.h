// The PC's side of a project file: lays out a PrjFile from a parameter block, a program, FPGA
// images, data buffers and the production settings, and seals it with the word sum.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/project_file.h"
#include "framework/params.h"

namespace prjbuild {

using Bytes = std::vector<uint8_t>;

struct Project {
    ParamBlock param{};
    Bytes algo;
    std::array<Bytes, 2> fpga;
    // -1: as many as there are non-empty images (image 1 alone counts as two).
    int fpgaCount = -1;
    std::vector<Bytes> buffers;  // 1 to 6; the last one ends at the end of the file
    Bytes snRecord;
    int32_t countLeft = -1;  // < 0 no production limit
    std::string prjKey;      // the key's digits (at most 19 characters), stored as the board
                             // expects them (formats/project_key.h)
    uint8_t autocs = 0;
    int32_t cs = 0;
    int32_t csSaveAddr = 0;
    int64_t snStart = 0, snEnd = 0;
    int32_t snStep = 0;
    uint8_t snFormat = 0, snLittle = 0;
};

// A parameter block with the fields a test or the demo usually sets.
struct ParamFields {
    std::string deviceName;
    std::string description;
    std::string opNames;  // "ReadId,Program,Read"
    std::string autoSeq;  // "12" (operation indices as hex digits)
    uint8_t algKind = 0;
    uint8_t fpgaInRemote = 0;
    uint8_t vccLevel = 33, vppLevel = 0;
    uint8_t opDelay = 0;
};
ParamBlock MakeParam(const ParamFields& fields);

// The 32-bit wrapping sum of the little-endian words of bytes, whole words only.
uint32_t WordSum(std::span<const uint8_t> bytes);
// The sum the header's word 7 holds: every complete word from offset 40 to the end.
uint32_t FileWordSum(std::span<const uint8_t> file);

// The whole file, header word 7 set. Throws std::invalid_argument for 0 or more than 6
// buffers or sections that do not fit 32-bit offsets.
Bytes Build(const Project& project);
// Writes word 7 of an existing image anew (after it was changed).
void Seal(Bytes& file);

// Section offsets of a built file, as its PrjInfo holds them.
PrjInfo InfoOf(std::span<const uint8_t> file);

// Deterministic test data: the same size and seed give the same bytes.
Bytes Pattern(size_t size, uint32_t seed);

Bytes ReadFile(const std::string& path);
void WriteFile(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace prjbuild

// The project file ("*.prj" on the SD card): the 40-byte PrjHeader, the 212-byte PrjInfo, the
// 756-byte ParamBlock section, then the sections at the absolute offsets PrjInfo gives (the
// algorithm program, FPGA images 0 and 1, the SnRecord, data buffers 0 to BufCount - 1; the
// last buffer ends at the end of the file).
//
// Every number in the file is little-endian and the structs below are the file's bytes as they
// stand, without padding: a little-endian host reads and writes them whole (fread, memcpy).
// Plain C++ with fixed-width types only, for the board's compilers and for mingw alike.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

static_assert(std::endian::native == std::endian::little,
              "the project-file structs are the file's little-endian bytes");

// File offsets and sizes of the fixed head.
constexpr size_t kPrjHeaderSize = 40;
constexpr size_t kPrjInfoOffset = kPrjHeaderSize;  // 40
constexpr size_t kPrjInfoSize = 212;
constexpr size_t kPrjParamOffset = kPrjInfoOffset + kPrjInfoSize;  // 252
// The ParamBlock section; its fields are the algorithm programs' (framework/params.h).
constexpr size_t kParamBlockSize = 756;
// Where the sections may start: just after the ParamBlock.
constexpr size_t kPrjSectionsOffset = kPrjParamOffset + kParamBlockSize;  // 1008

constexpr int kPrjMaxBuffers = 6;

// Header word kPrjSumWord is the word sum: the 32-bit wrapping sum of every complete
// little-endian word from kPrjHeaderSize to the end of the file. The other words are reserved.
constexpr size_t kPrjHeaderWords = 10;
constexpr size_t kPrjSumWord = 7;
constexpr size_t kPrjSumOffset = kPrjSumWord * 4;  // 28

#pragma pack(push, 1)
struct PrjHeader {
    uint32_t words[kPrjHeaderWords];
};

// Offsets in the comments are relative to the start of PrjInfo (file offset 40).
struct PrjInfo {
    uint8_t BufCount;                   // 0: data buffers, 1 to 6
    uint8_t FpgaCount;                  // 1: FPGA images, 0 to 2
    uint8_t autocs;                     // 2: checksum-save flags
    uint8_t reserved3;                  // 3
    int32_t cs;                         // 4: checksum value recorded by the PC
    char PrjKey[20];                    // 8: project key; first byte 0 = none
    int32_t AlgSize;                    // 28
    int32_t Fpga0Size;                  // 32
    int32_t Fpga1Size;                  // 36
    int64_t BufSize[kPrjMaxBuffers];    // 40
    uint8_t reserved88[4];              // 88
    int32_t AlgOffset;                  // 92: file offsets of the sections
    int32_t Fpga0Offset;                // 96
    int32_t Fpga1Offset;                // 100
    int64_t BufOffset[kPrjMaxBuffers];  // 104 (the board uses the low 32 bits)
    uint8_t reserved152[4];             // 152
    int32_t CountLeft;                  // 156: production count; 0 locked, < 0 no limit
    int32_t SnLen;                      // 160: length of the SnRecord
    int32_t SnOffset;                   // 164: file offset of the SnRecord
    int64_t SnStart;                    // 168: first buffer address of the serial number
    int64_t SnEnd;                      // 176: last buffer address of the serial number
    int32_t SnStep;                     // 184: serial-number increment
    uint8_t SnFormat;                   // 188
    uint8_t SnLittle;                   // 189: byte order of format 0
    uint8_t reserved190[6];             // 190
    int32_t CsSaveAddr;                 // 196: buffer-0 address where the checksum is saved
    uint8_t reserved200[12];            // 200
};
#pragma pack(pop)

static_assert(sizeof(PrjHeader) == kPrjHeaderSize);
static_assert(sizeof(PrjInfo) == kPrjInfoSize);
static_assert(kPrjInfoOffset == 40 && kPrjParamOffset == 252 && kPrjSectionsOffset == 1008);
static_assert(kPrjSumOffset == 28);

static_assert(offsetof(PrjInfo, BufCount) == 0);
static_assert(offsetof(PrjInfo, FpgaCount) == 1);
static_assert(offsetof(PrjInfo, autocs) == 2);
static_assert(offsetof(PrjInfo, reserved3) == 3);
static_assert(offsetof(PrjInfo, cs) == 4);
static_assert(offsetof(PrjInfo, PrjKey) == 8);
static_assert(offsetof(PrjInfo, AlgSize) == 28);
static_assert(offsetof(PrjInfo, Fpga0Size) == 32);
static_assert(offsetof(PrjInfo, Fpga1Size) == 36);
static_assert(offsetof(PrjInfo, BufSize) == 40);
static_assert(offsetof(PrjInfo, reserved88) == 88);
static_assert(offsetof(PrjInfo, AlgOffset) == 92);
static_assert(offsetof(PrjInfo, Fpga0Offset) == 96);
static_assert(offsetof(PrjInfo, Fpga1Offset) == 100);
static_assert(offsetof(PrjInfo, BufOffset) == 104);
static_assert(offsetof(PrjInfo, reserved152) == 152);
static_assert(offsetof(PrjInfo, CountLeft) == 156);
static_assert(offsetof(PrjInfo, SnLen) == 160);
static_assert(offsetof(PrjInfo, SnOffset) == 164);
static_assert(offsetof(PrjInfo, SnStart) == 168);
static_assert(offsetof(PrjInfo, SnEnd) == 176);
static_assert(offsetof(PrjInfo, SnStep) == 184);
static_assert(offsetof(PrjInfo, SnFormat) == 188);
static_assert(offsetof(PrjInfo, SnLittle) == 189);
static_assert(offsetof(PrjInfo, reserved190) == 190);
static_assert(offsetof(PrjInfo, CsSaveAddr) == 196);
static_assert(offsetof(PrjInfo, reserved200) == 200);

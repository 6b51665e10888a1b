// The 756-byte ParamBlock, the project-file header and info block that precede it, and the
// working values that LoadParams unpacks.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kParamBlockSize = 756;
constexpr size_t kPrjHeaderSize = 40;
constexpr size_t kPrjInfoSize = 212;
constexpr size_t kPrjParamOffset = kPrjHeaderSize + kPrjInfoSize;  // 252

#pragma pack(push, 1)
struct ParamBlock {
    char DeviceName[32];      // 0
    char Description[92];     // 32
    char OpNames[360];        // 124
    uint8_t AlgKind;          // 484
    uint8_t reserved485;      // 485
    uint8_t AuxByte1;         // 486
    uint8_t Fpga4Flag;        // 487
    uint8_t reserved488[2];   // 488
    int16_t GDelay;           // 490
    char AutoSeq[20];         // 492
    int64_t AreaStart[5];     // 512
    int64_t AreaEnd[5];       // 552
    int64_t AreaLength[5];    // 592
    uint8_t OpDelay;          // 632
    uint8_t SpeedClass;       // 633
    uint8_t reserved634;      // 634
    uint8_t AuxByte2;         // 635
    uint8_t AuxByte3;         // 636
    uint8_t SnEnable;         // 637
    uint8_t FpgaInRemote;     // 638
    uint8_t BlankRetry;       // 639
    uint8_t VppLevel;         // 640
    uint8_t VccLevel;         // 641
    uint8_t Vcc2Level;        // 642
    uint8_t reserved643;      // 643
    int32_t IdMaker;          // 644
    int32_t IdDevice;         // 648
    uint8_t ParamBytes[4];    // 652
    int32_t ParamWords[4];    // 656
    uint8_t ConfigBlock[64];  // 672
    uint8_t ckt;              // 736
    uint8_t reserved737[3];   // 737
    int32_t AuxWord1;         // 740
    int32_t CsStart;          // 744
    int32_t CsEnd;            // 748
    uint8_t reserved752[4];   // 752
};

struct PrjHeader {
    uint32_t words[10];  // word 7: the word sum from offset 40 to the end of the file
};

struct PrjInfo {
    uint8_t BufCount;         // 0
    uint8_t FpgaCount;        // 1
    uint8_t autocs;           // 2
    uint8_t reserved3;        // 3
    int32_t cs;               // 4
    char PrjKey[20];          // 8
    int32_t AlgSize;          // 28
    int32_t Fpga0Size;        // 32
    int32_t Fpga1Size;        // 36
    int64_t BufSize[6];       // 40
    uint8_t reserved88[4];    // 88
    int32_t AlgOffset;        // 92
    int32_t Fpga0Offset;      // 96
    int32_t Fpga1Offset;      // 100
    int64_t BufOffset[6];     // 104
    uint8_t reserved152[4];   // 152
    int32_t CountLeft;        // 156
    int32_t SnLen;            // 160
    int32_t SnOffset;         // 164
    int64_t SnStart;          // 168
    int64_t SnEnd;            // 176
    int32_t SnStep;           // 184
    uint8_t SnFormat;         // 188
    uint8_t SnLittle;         // 189
    uint8_t reserved190[6];   // 190
    int32_t CsSaveAddr;       // 196
    uint8_t reserved200[12];  // 200
};
#pragma pack(pop)

static_assert(sizeof(ParamBlock) == kParamBlockSize);
static_assert(sizeof(PrjHeader) == kPrjHeaderSize);
static_assert(sizeof(PrjInfo) == kPrjInfoSize);

// The raw block as loaded, and the project-file parts kept with it in the file-based modes.
extern ParamBlock Param;
extern PrjHeader PrjHead;
extern PrjInfo PrjInf;

// Working values (LoadParams).
extern int VccLevel, VppLevel, Vcc2Level;
extern int AuxByte1, AuxByte2, AuxByte3, SpeedClass, Fpga4Flag;
extern int32_t IdMaker, IdDevice, AuxWord1;
extern int64_t AreaStart[5], AreaEnd[5], AreaLength[5];
extern uint8_t ParamBytes[4];
extern int32_t ParamWords[4];
extern uint8_t ConfigBlock[64];

// The project file opened by InitAlg in the file-based modes (-1 when none).
extern int PrjFd;

int InitAlg();
void LoadParams();
// A project name that stays one file name under "/tmp/mmc" (no "/", no "..", not empty).
bool SafeProjectName(const char* name);

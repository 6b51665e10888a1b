// The 756-byte ParamBlock, the project-file head blocks kept with it (their layout is the
// project file's, formats/project_file.h), and the working values that LoadParams unpacks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/project_file.h"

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
#pragma pack(pop)

// The PC writes these offsets; the ParamBlock section of a project file is this block.
static_assert(sizeof(ParamBlock) == kParamBlockSize);
static_assert(offsetof(ParamBlock, DeviceName) == 0);
static_assert(offsetof(ParamBlock, Description) == 32);
static_assert(offsetof(ParamBlock, OpNames) == 124);
static_assert(offsetof(ParamBlock, AlgKind) == 484);
static_assert(offsetof(ParamBlock, AuxByte1) == 486);
static_assert(offsetof(ParamBlock, Fpga4Flag) == 487);
static_assert(offsetof(ParamBlock, GDelay) == 490);
static_assert(offsetof(ParamBlock, AutoSeq) == 492);
static_assert(offsetof(ParamBlock, AreaStart) == 512);
static_assert(offsetof(ParamBlock, AreaEnd) == 552);
static_assert(offsetof(ParamBlock, AreaLength) == 592);
static_assert(offsetof(ParamBlock, OpDelay) == 632);
static_assert(offsetof(ParamBlock, SpeedClass) == 633);
static_assert(offsetof(ParamBlock, AuxByte2) == 635);
static_assert(offsetof(ParamBlock, AuxByte3) == 636);
static_assert(offsetof(ParamBlock, SnEnable) == 637);
static_assert(offsetof(ParamBlock, FpgaInRemote) == 638);
static_assert(offsetof(ParamBlock, BlankRetry) == 639);
static_assert(offsetof(ParamBlock, VppLevel) == 640);
static_assert(offsetof(ParamBlock, VccLevel) == 641);
static_assert(offsetof(ParamBlock, Vcc2Level) == 642);
static_assert(offsetof(ParamBlock, IdMaker) == 644);
static_assert(offsetof(ParamBlock, IdDevice) == 648);
static_assert(offsetof(ParamBlock, ParamBytes) == 652);
static_assert(offsetof(ParamBlock, ParamWords) == 656);
static_assert(offsetof(ParamBlock, ConfigBlock) == 672);
static_assert(offsetof(ParamBlock, ckt) == 736);
static_assert(offsetof(ParamBlock, AuxWord1) == 740);
static_assert(offsetof(ParamBlock, CsStart) == 744);
static_assert(offsetof(ParamBlock, CsEnd) == 748);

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

#include "framework/params.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>

namespace {

// The byte offsets the PC and the project file use; the struct must match them exactly.
TEST(ParamBlockLayout, FieldsSitAtTheirOffsets) {
    struct Field {
        const char* name;
        size_t actual, expected;
    };
    const Field fields[] = {
        {"DeviceName", offsetof(ParamBlock, DeviceName), 0},
        {"Description", offsetof(ParamBlock, Description), 32},
        {"OpNames", offsetof(ParamBlock, OpNames), 124},
        {"AlgKind", offsetof(ParamBlock, AlgKind), 484},
        {"AuxByte1", offsetof(ParamBlock, AuxByte1), 486},
        {"Fpga4Flag", offsetof(ParamBlock, Fpga4Flag), 487},
        {"GDelay", offsetof(ParamBlock, GDelay), 490},
        {"AutoSeq", offsetof(ParamBlock, AutoSeq), 492},
        {"AreaStart", offsetof(ParamBlock, AreaStart), 512},
        {"AreaEnd", offsetof(ParamBlock, AreaEnd), 552},
        {"AreaLength", offsetof(ParamBlock, AreaLength), 592},
        {"OpDelay", offsetof(ParamBlock, OpDelay), 632},
        {"SpeedClass", offsetof(ParamBlock, SpeedClass), 633},
        {"AuxByte2", offsetof(ParamBlock, AuxByte2), 635},
        {"AuxByte3", offsetof(ParamBlock, AuxByte3), 636},
        {"SnEnable", offsetof(ParamBlock, SnEnable), 637},
        {"FpgaInRemote", offsetof(ParamBlock, FpgaInRemote), 638},
        {"BlankRetry", offsetof(ParamBlock, BlankRetry), 639},
        {"VppLevel", offsetof(ParamBlock, VppLevel), 640},
        {"VccLevel", offsetof(ParamBlock, VccLevel), 641},
        {"Vcc2Level", offsetof(ParamBlock, Vcc2Level), 642},
        {"IdMaker", offsetof(ParamBlock, IdMaker), 644},
        {"IdDevice", offsetof(ParamBlock, IdDevice), 648},
        {"ParamBytes", offsetof(ParamBlock, ParamBytes), 652},
        {"ParamWords", offsetof(ParamBlock, ParamWords), 656},
        {"ConfigBlock", offsetof(ParamBlock, ConfigBlock), 672},
        {"ckt", offsetof(ParamBlock, ckt), 736},
        {"AuxWord1", offsetof(ParamBlock, AuxWord1), 740},
        {"CsStart", offsetof(ParamBlock, CsStart), 744},
        {"CsEnd", offsetof(ParamBlock, CsEnd), 748},
        {"PrjInfo.BufOffset", offsetof(PrjInfo, BufOffset), 104},
    };
    for (const Field& f : fields) EXPECT_EQ(f.actual, f.expected) << f.name;
}

// LoadParams copies little-endian bytes unchanged: no cap, no sign change of the byte fields.
TEST(LoadParams, CopiesTheRawBlockIntoWorkingValues) {
    uint8_t raw[kParamBlockSize] = {};
    raw[641] = 200;   // VccLevel above any cap
    raw[640] = 0xFF;  // VppLevel: zero-extended
    const uint8_t idDevice[4] = {0x78, 0x56, 0x34, 0x12};
    std::memcpy(raw + 648, idDevice, 4);
    const uint8_t area2End[8] = {0x10, 0x32, 0x54, 0x76, 0x98, 0, 0, 0};
    std::memcpy(raw + 552 + 16, area2End, 8);
    raw[656 + 12] = 0xFE;  // ParamWords[3] low byte
    raw[656 + 13] = raw[656 + 14] = raw[656 + 15] = 0xFF;
    for (int i = 0; i < 64; ++i) raw[672 + i] = static_cast<uint8_t>(i * 3);
    std::memcpy(&Param, raw, sizeof raw);

    LoadParams();

    EXPECT_EQ(VccLevel, 200);
    EXPECT_EQ(VppLevel, 255);
    EXPECT_EQ(IdDevice, 0x12345678);
    EXPECT_EQ(AreaEnd[2], 0x9876543210LL);
    EXPECT_EQ(ParamWords[3], -2);
    EXPECT_EQ(ConfigBlock[63], 189);
    // The working copy is separate: a read-type operation refilling it leaves the raw block.
    ConfigBlock[0] = 0xAA;
    EXPECT_EQ(Param.ConfigBlock[0], 0);
}

TEST(SafeProjectName, RefusesNamesThatLeaveTheCard) {
    const struct {
        const char* name;
        bool safe;
    } cases[] = {
        {"motor.prj", true}, {"A B-1.PRJ", true}, {"", false},       {"../x.prj", false},
        {"a/b.prj", false},  {"/etc", false},     {"x..prj", false}, {"..", false},
    };
    for (const auto& c : cases) EXPECT_EQ(SafeProjectName(c.name), c.safe) << c.name;
}

}  // namespace

// The option bytes 0x4800-0x487F: the ConfigBlock's 18 bytes, their complements, the defaults
// Erase writes first, and the read-out protection (0xAA in 0x4800) written last.
#include <array>
#include <cstdint>

#include "framework/framework.h"
#include "swim.h"

namespace {

// The option byte of each ConfigBlock byte 0 to 17.
constexpr std::array<uint32_t, 18> kOptionAt{0x4800, 0x4801, 0x4803, 0x4805, 0x4807, 0x4809,
                                             0x480B, 0x480D, 0x4810, 0x4811, 0x4812, 0x4813,
                                             0x4814, 0x4815, 0x4816, 0x4817, 0x4818, 0x487E};

// ConfigBlock bytes 1 to 7 and 17 have their complement in the next option byte.
bool HasComplement(size_t i) {
    return (i >= 1 && i <= 7) || i == 17;
}

void WriteOption(uint32_t address, int value, int ms) {
    SwimWriteByte(address, value);
    DelayMs(ms);
}

// Bytes 1 to 17 with their complements, 10 ms each.
void WriteOptions(const uint8_t* values) {
    for (size_t i = 1; i < kOptionAt.size(); ++i) {
        WriteOption(kOptionAt[i], values[i], 10);
        if (HasComplement(i)) WriteOption(kOptionAt[i] + 1, static_cast<uint8_t>(~values[i]), 10);
    }
}

}  // namespace

void OptionSetup() {
    SwimActivate();
    SwimInit();
    SwimWriteByte(kDmCsr2, 0x08);
    SwimWriteByte(kFlashDukr, 0xAE);
    SwimWriteByte(kFlashDukr, 0x56);
    SwimWriteByte(kFlashCr2, 0x80);  // option-byte writing
    SwimWriteByte(kFlashNcr2, 0x7F);
}

void ReadOptionBytes() {
    for (size_t i = 0; i < kOptionAt.size(); ++i) ConfigBlock[i] = SwimReadByte(kOptionAt[i]);
}

void DefaultOptionBytes() {
    OptionSetup();
    WriteOption(kRopByte, 0x00, 20);
    const uint8_t zeros[kOptionAt.size()] = {};
    WriteOptions(zeros);
    for (size_t i = 0; i < kOptionAt.size(); ++i)
        if (SwimReadByte(kOptionAt[i]) != 0) FailExit(0, 0, 0);
    TargetPowerOff();
}

void Option_Bytes() {
    MaskTargetInterrupts();
    OptionSetup();
    WriteOptions(ConfigBlock);
    for (size_t i = 1; i < kOptionAt.size(); ++i)
        if (SwimReadByte(kOptionAt[i]) != ConfigBlock[i]) FailExit(0, 0, 0);
    TargetPowerOff();
    if (ConfigBlock[0] & 0x80) {
        OptionSetup();
        WriteOption(kRopByte, 0xAA, 20);
        if (SwimReadByte(kRopByte) != 0xAA) {
            SendText("ROP Error");
            FailExit(0, 0, 0);
        }
        TargetPowerOff();
    }
    UnmaskTargetInterrupts();
}

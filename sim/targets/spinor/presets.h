// Chip presets of the SPI NOR model: one row per chip variant, so that one command decoder
// serves every serial NOR flash program. The rows follow the chips' published command sets.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

namespace spinor {

// Where a read with a 3-byte address goes once its counter passes the top of a 16-MiB bank.
enum class Past16M : uint8_t {
    kContinue,  // the internal counter is full width: the read runs on into the next bank
    kWrapBank,  // the counter is 24 bits: the read wraps to the start of the same bank
};

// Where the sectors that are split into 4-KiB sub-sectors sit.
enum class Hybrid : uint8_t { kNone, kBottom, kTop };

// Power-up state of the per-sector (dynamic) protection bits.
enum class DybDefault : uint8_t { kUnprotected, kProtected };

// Commands that need the write-enable latch; a preset lists the ones it enforces.
enum WelRule : uint16_t {
    kWelProgram = 1 << 0,
    kWelErase = 1 << 1,
    kWelStatus = 1 << 2,
    kWelDyb = 1 << 3,
    kWelOtp = 1 << 4,
    kWelSecurity = 1 << 5,
    kWelBank = 1 << 6,
    kWelGlobal = 1 << 7,
};
constexpr uint16_t kWelUsual =
    kWelProgram | kWelErase | kWelStatus | kWelDyb | kWelOtp | kWelSecurity | kWelGlobal;

// A row names what sets the chip apart; the defaults are the common chip: 256-byte pages,
// uniform sectors, DYB bits unprotected at power-up, the usual write-enable rules, a 3-byte
// read counter, and no top/bottom bit, 4-byte mode, bank register, OTP or flag status.
struct Preset {
    std::string_view name;
    uint32_t size;                 // array bytes
    std::array<uint8_t, 6> jedec;  // 0x9F answer, jedecLength bytes, then 0x00
    uint8_t jedecLength;
    uint8_t remsMaker, remsDevice;  // 0x90
    uint8_t resId;                  // 0xAB
    uint16_t pageSize = 256;        // the page program buffer (wraps inside it)
    Hybrid hybrid = Hybrid::kNone;  // two 64-KiB sectors split into 4-KiB sub-sectors
    DybDefault dyb = DybDefault::kUnprotected;
    uint16_t welRules = kWelUsual;
    uint8_t sr1Writable, sr2Writable;  // bits a status write (0x01) may change
    uint8_t bpMask;                    // block-protect bits in status register 1
    uint8_t tbSr1 = 0, tbSr2 = 0;      // top/bottom bit of the BP range (in SR1 or SR2), 0 none
    bool fourByteMode = false;         // 0xB7 / 0xE9
    bool bankRegister = false;         // 0x17/0x16 and 0xC5/0xC8
    Past16M past16M = Past16M::kWrapBank;
    uint16_t secRegSize = 0;      // security-register OTP (0x42 program, 0x4B read), 0 none
    uint16_t securedOtpSize = 0;  // secured OTP region entered with 0xB1, 0 none
    bool flagStatus = false;      // 0x70 flag status register
    uint64_t pageProgramNs, subsectorEraseNs, sectorEraseNs, chipEraseNs, statusWriteNs;
    uint8_t sr1Default = 0, sr2Default = 0;  // factory values of the non-volatile status bits
    // A program or erase that protection refuses sets P_ERR (SR1 bit 6) or E_ERR (bit 5), and
    // the chip stays busy until a clear-status command (0x30) or a power cycle. Without it the
    // command is ignored and the chip is ready at once.
    bool failFlags = false;
    uint8_t statusBytes = 2;  // data bytes a status write (0x01) takes: 1, or 1 and 2
    // Bits of SR2 that a status write of one byte clears (0: SR2 is kept).
    uint8_t sr2ClearedByOneByte = 0;
    // The commands with a 4-byte address (0x12, 0x13, 0x0C, 0x21, 0x5C, 0xDC) are taken.
    bool fourByteOpcodes = false;
    // Numbered security registers: register n (1, 2, ...) of 256 bytes at addresses n << 12, its
    // page wrapping inside it, erased by 0x44 and locked for good by SR2 bit n of these (a status
    // write sets them, nothing clears them). 0: one flat OTP area of secRegSize bytes.
    uint8_t secRegLocks = 0;
    bool programNeedsVpp = false;  // programs and erases run only while supply 0 is on
};

constexpr uint32_t kMiB = 1u << 20;
constexpr uint32_t kSector = 64 * 1024;
constexpr uint32_t kSubsector = 4 * 1024;

constexpr std::array<Preset, 9> kPresets{{
    // 32 MiB, 4-byte commands, 4-KiB sub-sectors at the bottom, per-sector DYB bits.
    {.name = "hybrid32m_bottom",
     .size = 32 * kMiB,
     .jedec = {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80},
     .jedecLength = 6,
     .remsMaker = 0x01,
     .remsDevice = 0x18,
     .resId = 0x18,
     .hybrid = Hybrid::kBottom,
     .sr1Writable = 0x9C,
     .sr2Writable = 0x62,
     .bpMask = 0x1C,
     .tbSr2 = 0x20,
     .fourByteMode = true,
     .bankRegister = true,
     .past16M = Past16M::kContinue,
     .secRegSize = 0x400,
     .pageProgramNs = 250'000,
     .subsectorEraseNs = 30'000'000,
     .sectorEraseNs = 150'000'000,
     .chipEraseNs = 30'000'000'000ull,
     .statusWriteNs = 5'000'000,
     .failFlags = true,
     .fourByteOpcodes = true},
    // The same with the sub-sectors at the top and a 512-byte page buffer.
    {.name = "hybrid32m_top_p512",
     .size = 32 * kMiB,
     .jedec = {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80},
     .jedecLength = 6,
     .remsMaker = 0x01,
     .remsDevice = 0x18,
     .resId = 0x18,
     .pageSize = 512,
     .hybrid = Hybrid::kTop,
     .sr1Writable = 0x9C,
     .sr2Writable = 0x62,
     .bpMask = 0x1C,
     .tbSr2 = 0x20,
     .fourByteMode = true,
     .bankRegister = true,
     .past16M = Past16M::kContinue,
     .secRegSize = 0x400,
     .pageProgramNs = 340'000,
     .subsectorEraseNs = 30'000'000,
     .sectorEraseNs = 150'000'000,
     .chipEraseNs = 30'000'000'000ull,
     .statusWriteNs = 5'000'000,
     .failFlags = true,
     .fourByteOpcodes = true},
    // As hybrid32m_bottom, but a 3-byte-address read wraps inside its 16-MiB bank.
    {.name = "hybrid32m_wrap",
     .size = 32 * kMiB,
     .jedec = {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80},
     .jedecLength = 6,
     .remsMaker = 0x01,
     .remsDevice = 0x18,
     .resId = 0x18,
     .hybrid = Hybrid::kBottom,
     .sr1Writable = 0x9C,
     .sr2Writable = 0x62,
     .bpMask = 0x1C,
     .tbSr2 = 0x20,
     .fourByteMode = true,
     .bankRegister = true,
     .secRegSize = 0x400,
     .pageProgramNs = 250'000,
     .subsectorEraseNs = 30'000'000,
     .sectorEraseNs = 150'000'000,
     .chipEraseNs = 30'000'000'000ull,
     .statusWriteNs = 5'000'000,
     .failFlags = true,
     .fourByteOpcodes = true},
    // 16 MiB, 3-byte addresses, BP bits with TB in SR1, security registers.
    {.name = "uniform16m",
     .size = 16 * kMiB,
     .jedec = {0xEF, 0x40, 0x18},
     .jedecLength = 3,
     .remsMaker = 0xEF,
     .remsDevice = 0x17,
     .resId = 0x17,
     .sr1Writable = 0xFC,
     .sr2Writable = 0x43,
     .bpMask = 0x1C,
     .tbSr1 = 0x20,
     .secRegSize = 0x300,
     .pageProgramNs = 400'000,
     .subsectorEraseNs = 45'000'000,
     .sectorEraseNs = 150'000'000,
     .chipEraseNs = 20'000'000'000ull,
     .statusWriteNs = 10'000'000,
     .sr2Default = 0x02,
     .sr2ClearedByOneByte = 0x03,
     .secRegLocks = 0x38},
    // 2 MiB, 3-byte addresses.
    {.name = "uniform2m",
     .size = 2 * kMiB,
     .jedec = {0xEF, 0x40, 0x15},
     .jedecLength = 3,
     .remsMaker = 0xEF,
     .remsDevice = 0x14,
     .resId = 0x14,
     .sr1Writable = 0xFC,
     .sr2Writable = 0x43,
     .bpMask = 0x1C,
     .tbSr1 = 0x20,
     .secRegSize = 0x300,
     .pageProgramNs = 400'000,
     .subsectorEraseNs = 45'000'000,
     .sectorEraseNs = 150'000'000,
     .chipEraseNs = 5'000'000'000ull,
     .statusWriteNs = 10'000'000,
     .sr2ClearedByOneByte = 0x03,
     .secRegLocks = 0x38},
    // 64 MiB, 4-byte mode and bank register, secured OTP region, security register.
    {.name = "bank64m_otp",
     .size = 64 * kMiB,
     .jedec = {0xC2, 0x20, 0x1A},
     .jedecLength = 3,
     .remsMaker = 0xC2,
     .remsDevice = 0x19,
     .resId = 0x19,
     .welRules = kWelUsual | kWelBank,
     .sr1Writable = 0xFC,
     .sr2Writable = 0x40,
     .bpMask = 0x3C,
     .tbSr2 = 0x08,
     .fourByteMode = true,
     .bankRegister = true,
     .securedOtpSize = 512,
     .pageProgramNs = 300'000,
     .subsectorEraseNs = 40'000'000,
     .sectorEraseNs = 200'000'000,
     .chipEraseNs = 60'000'000'000ull,
     .statusWriteNs = 10'000'000,
     .sr2Default = 0x07,
     .fourByteOpcodes = true},
    // 64 MiB with a flag status register and the extended address register.
    {.name = "flag64m",
     .size = 64 * kMiB,
     .jedec = {0x20, 0xBA, 0x20},
     .jedecLength = 3,
     .remsMaker = 0x20,
     .remsDevice = 0x19,
     .resId = 0x19,
     .welRules = kWelUsual | kWelBank,
     .sr1Writable = 0xFC,
     .sr2Writable = 0x00,
     .bpMask = 0x5C,
     .tbSr1 = 0x20,
     .fourByteMode = true,
     .bankRegister = true,
     .secRegSize = 0x40,
     .flagStatus = true,
     .pageProgramNs = 500'000,
     .subsectorEraseNs = 50'000'000,
     .sectorEraseNs = 300'000'000,
     .chipEraseNs = 60'000'000'000ull,
     .statusWriteNs = 8'000'000,
     .statusBytes = 1,
     .fourByteOpcodes = true,
     .programNeedsVpp = true},
    // 2 MiB chip identified by 0x90, secured OTP region (entered with 0xB1).
    {.name = "rems2m_otp",
     .size = 2 * kMiB,
     .jedec = {0xC2, 0x20, 0x15},
     .jedecLength = 3,
     .remsMaker = 0xC2,
     .remsDevice = 0x14,
     .resId = 0x14,
     .sr1Writable = 0xBC,
     .sr2Writable = 0x00,
     .bpMask = 0x3C,
     .securedOtpSize = 64,
     .pageProgramNs = 600'000,
     .subsectorEraseNs = 60'000'000,
     .sectorEraseNs = 700'000'000,
     .chipEraseNs = 15'000'000'000ull,
     .statusWriteNs = 40'000'000,
     .statusBytes = 1,
     .fourByteOpcodes = true},
    // 4 MiB chip whose blocks power up locked and open with the global unlock (0x98).
    {.name = "globallock4m",
     .size = 4 * kMiB,
     .jedec = {0xBF, 0x26, 0x42},
     .jedecLength = 3,
     .remsMaker = 0xBF,
     .remsDevice = 0x42,
     .resId = 0x42,
     .dyb = DybDefault::kProtected,
     .sr1Writable = 0x00,
     .sr2Writable = 0x00,
     .bpMask = 0x00,
     .pageProgramNs = 1'500'000,
     .subsectorEraseNs = 25'000'000,
     .sectorEraseNs = 25'000'000,
     .chipEraseNs = 50'000'000,
     .statusWriteNs = 1'000'000},
}};

static_assert(std::all_of(kPresets.begin(), kPresets.end(),
                          [](const Preset& p) { return (p.size & (p.size - 1)) == 0; }),
              "array sizes are powers of two");

// The preset of that name, or nullptr.
const Preset* FindPreset(std::string_view name);

}  // namespace spinor

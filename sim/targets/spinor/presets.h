// Chip presets of the SPI NOR model: one row per chip variant, so that one command decoder
// serves every serial NOR flash program. The rows follow the chips' published command sets.
#pragma once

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

struct Preset {
    std::string_view name;
    uint32_t size;                 // array bytes
    std::array<uint8_t, 6> jedec;  // 0x9F answer, jedecLength bytes, then 0x00
    uint8_t jedecLength;
    uint8_t remsMaker, remsDevice;  // 0x90
    uint8_t resId;                  // 0xAB
    uint16_t pageSize;              // the page program buffer (wraps inside it)
    Hybrid hybrid;                  // two 64-KiB sectors split into 4-KiB sub-sectors
    DybDefault dyb;
    uint16_t welRules;
    uint8_t sr1Writable, sr2Writable;  // bits a status write (0x01) may change
    uint8_t bpMask;                    // block-protect bits in status register 1
    uint8_t tbSr1, tbSr2;              // top/bottom bit of the BP range (in SR1 or SR2), 0 none
    bool fourByteMode;                 // 0xB7 / 0xE9
    bool bankRegister;                 // 0x17/0x16 and 0xC5/0xC8
    Past16M past16M;
    uint16_t secRegSize;      // security-register OTP (0x42 program, 0x4B read), 0 none
    uint16_t securedOtpSize;  // secured OTP region entered with 0xB1, 0 none
    bool flagStatus;          // 0x70 flag status register
    uint64_t pageProgramNs, subsectorEraseNs, sectorEraseNs, chipEraseNs, statusWriteNs;
    uint8_t sr1Default, sr2Default;  // factory values of the non-volatile status bits
    // A program or erase that protection refuses sets P_ERR (SR1 bit 6) or E_ERR (bit 5), and
    // the chip stays busy until a clear-status command (0x30) or a power cycle. Without it the
    // command is ignored and the chip is ready at once.
    bool failFlags = false;
    uint8_t statusBytes = 2;  // data bytes a status write (0x01) takes: 1, or 1 and 2
};

constexpr uint32_t kMiB = 1u << 20;
constexpr uint32_t kSector = 64 * 1024;
constexpr uint32_t kSubsector = 4 * 1024;

// clang-format off
constexpr std::array<Preset, 9> kPresets{{
    // 32 MiB, 4-byte commands, 4-KiB sub-sectors at the bottom, per-sector DYB bits.
    {"hybrid32m_bottom", 32 * kMiB, {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80}, 6, 0x01, 0x18, 0x18,
     256, Hybrid::kBottom, DybDefault::kUnprotected, kWelUsual, 0x9C, 0x62, 0x1C, 0, 0x20,
     true, true, Past16M::kContinue, 0x400, 0, false,
     250'000, 30'000'000, 150'000'000, 30'000'000'000ull, 5'000'000, 0x00, 0x00, true},
    // The same with the sub-sectors at the top and a 512-byte page buffer.
    {"hybrid32m_top_p512", 32 * kMiB, {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80}, 6, 0x01, 0x18, 0x18,
     512, Hybrid::kTop, DybDefault::kUnprotected, kWelUsual, 0x9C, 0x62, 0x1C, 0, 0x20,
     true, true, Past16M::kContinue, 0x400, 0, false,
     340'000, 30'000'000, 150'000'000, 30'000'000'000ull, 5'000'000, 0x00, 0x00, true},
    // As hybrid32m_bottom, but a 3-byte-address read wraps inside its 16-MiB bank.
    {"hybrid32m_wrap", 32 * kMiB, {0x01, 0x02, 0x19, 0x4D, 0x01, 0x80}, 6, 0x01, 0x18, 0x18,
     256, Hybrid::kBottom, DybDefault::kUnprotected, kWelUsual, 0x9C, 0x62, 0x1C, 0, 0x20,
     true, true, Past16M::kWrapBank, 0x400, 0, false,
     250'000, 30'000'000, 150'000'000, 30'000'000'000ull, 5'000'000, 0x00, 0x00, true},
    // 16 MiB, 3-byte addresses, BP bits with TB in SR1, security registers.
    {"uniform16m", 16 * kMiB, {0xEF, 0x40, 0x18}, 3, 0xEF, 0x17, 0x17,
     256, Hybrid::kNone, DybDefault::kUnprotected, kWelUsual, 0xFC, 0x43, 0x1C, 0x20, 0,
     false, false, Past16M::kWrapBank, 0x300, 0, false,
     400'000, 45'000'000, 150'000'000, 20'000'000'000ull, 10'000'000, 0x00, 0x02},
    // 2 MiB, 3-byte addresses.
    {"uniform2m", 2 * kMiB, {0xEF, 0x40, 0x15}, 3, 0xEF, 0x14, 0x14,
     256, Hybrid::kNone, DybDefault::kUnprotected, kWelUsual, 0xFC, 0x43, 0x1C, 0x20, 0,
     false, false, Past16M::kWrapBank, 0x300, 0, false,
     400'000, 45'000'000, 150'000'000, 5'000'000'000ull, 10'000'000, 0x00, 0x00},
    // 64 MiB, 4-byte mode and bank register, secured OTP region, security register.
    {"bank64m_otp", 64 * kMiB, {0xC2, 0x20, 0x1A}, 3, 0xC2, 0x19, 0x19,
     256, Hybrid::kNone, DybDefault::kUnprotected, kWelUsual, 0xFC, 0x40, 0x3C, 0, 0x08,
     true, true, Past16M::kWrapBank, 0, 512, false,
     300'000, 40'000'000, 200'000'000, 60'000'000'000ull, 10'000'000, 0x00, 0x07},
    // 64 MiB with a flag status register and the extended address register.
    {"flag64m", 64 * kMiB, {0x20, 0xBA, 0x20}, 3, 0x20, 0x19, 0x19,
     256, Hybrid::kNone, DybDefault::kUnprotected, kWelUsual | kWelBank, 0xFC, 0x00, 0x5C, 0x20,
     0, true, true, Past16M::kWrapBank, 0x40, 0, true,
     500'000, 50'000'000, 300'000'000, 60'000'000'000ull, 8'000'000, 0x00, 0x00, false, 1},
    // 2 MiB chip identified by 0x90, secured OTP region (entered with 0xB1).
    {"rems2m_otp", 2 * kMiB, {0xC2, 0x20, 0x15}, 3, 0xC2, 0x14, 0x14,
     256, Hybrid::kNone, DybDefault::kUnprotected, kWelUsual, 0xBC, 0x00, 0x3C, 0, 0,
     false, false, Past16M::kWrapBank, 0, 64, false,
     600'000, 60'000'000, 700'000'000, 15'000'000'000ull, 40'000'000, 0x00, 0x00, false, 1},
    // 4 MiB chip whose blocks power up locked and open with the global unlock (0x98).
    {"globallock4m", 4 * kMiB, {0xBF, 0x26, 0x42}, 3, 0xBF, 0x42, 0x42,
     256, Hybrid::kNone, DybDefault::kProtected, kWelUsual, 0x00, 0x00, 0x00, 0, 0,
     false, false, Past16M::kWrapBank, 0, 0, false,
     1'500'000, 25'000'000, 25'000'000, 50'000'000, 1'000'000, 0x00, 0x00},
}};
// clang-format on

// The preset of that name, or nullptr.
const Preset* FindPreset(std::string_view name);

}  // namespace spinor

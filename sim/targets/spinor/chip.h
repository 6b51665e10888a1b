// The SPI NOR chip: the command decoder of a serial NOR flash, driven one chip-select cycle at
// a time. It knows nothing of the board: the array and the non-volatile registers are spans
// its owner provides (a shared file on the simulated board, plain memory in a unit test or the
// serprog bridge), and time comes from the owner's clock.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "presets.h"

namespace spinor {

// The non-volatile registers kept beside the array.
struct NvRegisters {
    uint32_t magic;
    uint8_t sr1, sr2, security, pad;
    uint8_t secReg[0x400];    // security-register OTP area (0x42 / 0x4B)
    uint8_t securedOtp[512];  // secured OTP region (0xB1)
};
constexpr uint32_t kNvMagic = 0x4E4F5231;

// Settings of one chip beside its preset, and faults a test can ask for.
struct Options {
    std::optional<DybDefault> dyb{};  // in place of the preset's power-up DYB state
    bool stuckAfterProgram = false;   // busy never clears once a page program started
    bool stuckAfterErase = false;     // likewise for every erase
    uint64_t eraseNs = 0;             // every erase takes this long (0: the preset's times)
    uint32_t eraseReads = 0;          // every erase stays busy for this many status reads
    std::function<bool()> vpp{};      // supply 0 is on (for a preset whose programs need it)
};

class Chip {
  public:
    using Clock = std::function<uint64_t()>;
    Chip(const Preset& preset, std::span<uint8_t> array, NvRegisters& nv, Clock clock,
         Options options = {});

    // Supply: volatile state (latches, modes, bank, DYB bits) starts over at every power-up.
    void PowerUp();
    void PowerDown();
    bool Powered() const { return powered_; }

    // One chip-select cycle: Select, any number of Transfer, Deselect (which executes
    // program, erase and register writes, as the chips do on the rising edge).
    void Select();
    uint8_t Transfer(uint8_t mosi);
    void Deselect();
    bool Selected() const { return selected_; }

    // State for tests and tools.
    const Preset& preset() const { return preset_; }
    bool Busy() const;
    uint8_t Status1() const;
    bool WriteEnabled() const { return wel_; }
    bool FourByteMode() const { return fourByte_; }
    uint8_t Bank() const { return bank_; }
    bool Protected(uint32_t address) const;
    uint32_t CommandsSeen() const { return commands_; }

    struct Command;

  private:
    void Begin(uint8_t opcode);
    uint8_t ReadOut();
    bool WholeFrame() const;
    void Execute();
    void Refuse(uint8_t flag);
    void Program(uint32_t address);
    void EraseRange(uint32_t address, uint32_t size);
    void ChipErase();
    void WriteStatus();
    void StartBusy(uint64_t ns, bool stuck);
    void StartErase(uint64_t ns);
    uint8_t StatusPolled(uint8_t value);
    bool WritePowered() const;
    std::span<uint8_t> SecurityRegister(uint32_t address) const;
    bool SecurityLocked(uint32_t address) const;
    void ProgramSecurity();
    void EraseSecurity();
    bool AnyProtected() const;
    bool BpProtected(uint32_t address) const;
    bool InSplitSectors(uint32_t address) const;
    size_t ProtectUnit(uint32_t address) const;
    uint32_t FullAddress() const;
    uint8_t ArrayByte(uint32_t address) const;
    std::span<uint8_t> SecuredOtp() { return {nv_.securedOtp, preset_.securedOtpSize}; }
    void ProgramPage(std::span<uint8_t> memory, uint32_t address);

    const Preset& preset_;
    std::span<uint8_t> array_;
    NvRegisters& nv_;
    Clock clock_;
    Options options_;

    bool powered_ = false;
    bool selected_ = false;
    bool wel_ = false;
    bool fourByte_ = false;
    bool deepPowerDown_ = false;
    bool securedOtpMode_ = false;
    bool resetEnabled_ = false;
    uint8_t bank_ = 0;
    uint64_t busyUntil_ = 0;
    uint8_t failed_ = 0;        // P_ERR and E_ERR: busy until cleared
    uint32_t busyReads_ = 0;    // status reads an erase of Options::eraseReads stays busy for
    std::vector<uint8_t> dyb_;  // 1 protected, per protect unit

    // The cycle in progress.
    uint8_t opcode_ = 0;
    const Command* cmd_ = nullptr;
    int addressBytes_ = 0;
    int dummyBytes_ = 0;
    uint32_t count_ = 0;    // bytes after the opcode
    uint32_t address_ = 0;  // as clocked in
    uint32_t dataIndex_ = 0;
    std::vector<uint8_t> data_;  // bytes after the address
    std::vector<uint8_t> pageBuffer_;
    std::vector<uint8_t> pageTouched_;
    uint32_t commands_ = 0;
};

}  // namespace spinor

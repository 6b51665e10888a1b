// The DataFlash chip: the command decoder of a page-buffered serial flash, driven one
// chip-select cycle at a time. Data goes into one of two SRAM page buffers and from there into a
// main-memory page; reads stream through the array. It knows nothing of the board: the array,
// the non-volatile registers and the counters are its owner's (shared files on the simulated
// board, plain memory in a unit test or the serprog bridge), and time comes from the owner's
// clock.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "presets.h"

namespace dataflash {

// The non-volatile registers kept beside the array.
struct NvRegisters {
    uint32_t magic;
    uint8_t protection[kMaxSectors];  // sector protection register (erased: 0xFF, protected)
    uint8_t lockdown[kMaxSectors];    // sector lockdown register (one-time)
    uint8_t securityProgrammed;       // the user part of the security register is one-time
    uint8_t pad[3];
    uint8_t security[kSecurityBytes];  // 64 user bytes, then the factory's 64
};
constexpr uint32_t kNvMagic = 0x44464C31;

// What the chip saw, for tests and benchmarks; the owner keeps them (across processes on the
// board).
struct Counters {
    uint32_t frames;             // chip-select cycles
    uint32_t bytes;              // bytes clocked while selected
    uint32_t statusFrames;       // 0xD7 cycles (each a ready wait of the programs)
    uint32_t pagePrograms;       // buffer to page without erase (0x88, 0x89)
    uint32_t pageErasePrograms;  // with erase (0x83, 0x86, 0x82, 0x85)
    uint32_t pageErases;         // 0x81
    uint32_t blockErases;        // 0x50
    uint32_t refused;            // programs and erases a protected or locked sector refused
    uint32_t ignoredBusy;        // commands other than status reads that met a busy chip
    uint32_t powerUps;
    uint32_t fpgaCtl1;     // the board's FPGA control byte 1 at the last power-up (the socket's)
    uint64_t lastFrameNs;  // the owner's clock at the end of the last cycle
};

// Settings of one chip beside its preset, and faults a test can ask for.
struct Options {
    bool pageSize256 = false;        // configured for 256-byte pages (status bit 0)
    bool stuckAfterProgram = false;  // busy never clears once a page program started
    bool stuckAfterErase = false;    // likewise for every erase
};

class Chip {
  public:
    using Clock = std::function<uint64_t()>;
    Chip(const Preset& preset, std::span<uint8_t> array, NvRegisters& nv, Counters& counters,
         Clock clock, Options options = {});

    // Volatile state (buffers, the software protection, deep power-down) starts over at every
    // power-up.
    void PowerUp();
    void PowerDown();
    // The WP pin held low: the sectors the protection register names are protected.
    void SetWriteProtect(bool asserted) { wpAsserted_ = asserted; }

    // One chip-select cycle; program, erase and register writes start at Deselect, as the chip
    // starts them when the chip select rises.
    void Select();
    uint8_t Transfer(uint8_t mosi);
    void Deselect();

    // State for tests and tools.
    const Preset& preset() const { return preset_; }
    uint32_t PageSize() const { return options_.pageSize256 ? 256 : kPageBytes; }
    bool Busy() const;
    uint8_t Status() const;
    bool ProtectionEnabled() const { return softProtect_ || wpAsserted_; }
    // The sector (0 for 0a and 0b) of a page, and whether a program or erase of it is refused.
    uint32_t SectorOf(uint32_t page) const { return page / kSectorPages; }
    bool Refused(uint32_t page) const;

    struct Command;

  private:
    void Begin(uint8_t opcode);
    void Resolve();
    uint8_t ReadOut();
    void Sink(uint8_t mosi);
    void Execute();
    uint32_t Page() const;
    uint32_t ByteInPage() const;
    uint8_t& Cell(uint32_t page, uint32_t offset) {
        return array_[(page % preset_.pages) * kPageBytes + offset];
    }
    bool SectorByteSet(const uint8_t* reg, uint32_t page) const;
    void StartBusy(uint64_t ns, bool stuck);
    bool WritePage(uint32_t page, int buffer, bool erase);
    bool ErasePages(uint32_t first, uint32_t count);
    void LockDown(uint32_t page);

    const Preset& preset_;
    std::span<uint8_t> array_;
    NvRegisters& nv_;
    Counters& counters_;
    Clock clock_;
    Options options_;

    bool powered_ = false;
    bool selected_ = false;
    bool softProtect_ = false;
    bool wpAsserted_ = false;
    bool deepPowerDown_ = false;
    bool compareDiffers_ = false;
    uint64_t busyUntil_ = 0;
    int busyBuffer_ = -1;  // the buffer a running program reads from
    std::array<std::array<uint8_t, kPageBytes>, 2> buffers_{};

    // The cycle in progress.
    const Command* cmd_ = nullptr;
    bool ignored_ = false;  // the cycle's command is not taken (unknown, or the chip is busy)
    uint32_t count_ = 0;    // bytes clocked so far
    std::array<uint8_t, 8> head_{};  // opcode, address and dummy bytes as clocked in
    uint32_t cursor_ = 0;            // the read or write position inside the command's data
    std::vector<uint8_t> data_;      // data bytes of register writes
};

}  // namespace dataflash

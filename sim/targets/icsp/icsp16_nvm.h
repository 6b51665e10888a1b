// Program space and the flash controller of the 16-bit ICSP chip: program memory of 24-bit words
// (erased 0xFFFFFF, programmed by AND), the configuration registers or words, the device ID,
// executive memory, the write latches of one row that table writes fill (profile C: two latches
// at their own table page), the flash address and key registers of profile C, and the operations
// NVMCON selects, busy in simulated time.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "icsp16_facts.h"
#include "icsp16_store.h"

namespace sim::icsp16 {

// Faults a test can ask for: the write bit never clears after an operation of these kinds.
struct NvmFaults {
    bool stuckRow = false;
    bool stuckWord = false;
    bool stuckConfig = false;
    bool stuckErase = false;
};

// Counters kept in the sandbox for tests (each process adds its own).
struct Icsp16Stats {
    uint32_t entries;           // ICSP entries
    uint32_t refusedEntries;    // keys that did not open ICSP
    uint32_t six;               // SIX commands executed
    uint32_t regout;            // REGOUT commands
    uint32_t regoutSinceStart;  // REGOUT commands since the last flash operation started
    uint32_t tableReads;
    uint32_t tableWrites;
    uint32_t rowWrites;
    uint32_t wordWrites;
    uint32_t configWrites;
    uint32_t bulkErases;
    uint32_t violations;   // breaches of the published rules (each also reported as text)
    uint32_t contentions;  // both sides driving PGD differently at a latching edge
    uint64_t lastEdgeNs;   // virtual time of the last PGC edge of the process that made it
    uint64_t clocks;       // rising PGC edges the powered chip saw
    uint32_t pairWrites;   // double words written at NVMADRU:NVMADR
    // Double words written again while not erased (flash wants an erase between two writes).
    uint32_t doublePrograms;
    uint32_t enhancedEntries;  // entries into Enhanced ICSP
    uint32_t executiveCommands;
};

using Report = std::function<void(const std::string&)>;

class Nvm {
  public:
    Nvm(const Preset& preset, std::span<uint8_t> store, NvmFaults faults, Icsp16Stats& stats,
        Report report);

    // At every entry into ICSP: the latches start erased and the protection is taken from the
    // configuration as it stands.
    void Enter();
    bool Protected() const { return protected_; }

    // A word of program space, 0 where nothing is (or code protection hides program memory).
    uint32_t Read(uint32_t address) const;
    // Table writes into the latch of an address: bits 15..0, one byte of them, or bits 23..16.
    void LatchLow(uint32_t address, uint16_t value);
    void LatchByte(uint32_t address, int byte, uint8_t value);

    // NVMCON as written; a value that sets WR starts the operation its other bits name (profile
    // C: only right after the key sequence).
    void WriteNvmcon(uint16_t value, uint64_t ns);
    uint16_t ReadNvmcon(uint64_t ns) const;
    // Profile C: a write of NVMKEY, and NVMADR (false) or NVMADRU (true) as the CPU sees them.
    void WriteNvmkey(uint8_t value);
    uint16_t& AddressRegister(bool upper) { return upper ? nvmadru_ : nvmadr_; }

    // Two instructions at a program-space address by the flash's rules (double-word aligned,
    // AND, counted when not erased before); false when nothing was written there.
    bool WritePair(uint32_t address, uint32_t first, uint32_t second);
    // The bits a read of the word at address gives as stored (the others read 1).
    uint32_t Implemented(uint32_t address) const;
    // True when executive memory holds something other than erased words.
    bool ExecutivePresent() const;
    bool InProgram(uint32_t address) const { return address < 2 * preset_.instructions; }

    Store& Memory() { return store_; }

  private:
    void Start(uint16_t code, uint64_t ns);
    bool InExecutive(uint32_t address) const {
        return address >= kExecutiveBase && address < kExecutiveBase + 2 * preset_.executive;
    }
    uint32_t ProtectionWordIndex() const {
        return preset_.instructions - preset_.protection.fromEnd;
    }
    int ConfigIndex(uint32_t address) const;
    uint32_t* Latch(uint32_t address);  // nullptr: no latch there
    void ClearLatches() { latches_.fill(kErased); }
    bool UpdateProtection();
    void Violation(const std::string& what);

    const Preset& preset_;
    Store store_;
    NvmFaults faults_;
    Icsp16Stats& stats_;
    Report report_;
    std::array<uint32_t, 64> latches_{};
    uint32_t lastLatch_ = 0;
    bool tableWriteSinceNvmcon_ = false;
    uint16_t nvmcon_ = 0;
    uint16_t nvmadr_ = 0, nvmadru_ = 0;
    int keyStep_ = 0;  // 1 after 0x55, 2 after 0x55, 0xAA
    uint64_t busyUntil_ = 0;
    bool stuck_ = false;
    bool protected_ = false;
};

}  // namespace sim::icsp16

#include "icsp16_nvm.h"

#include <cstdio>

namespace sim::icsp16 {
namespace {

constexpr uint16_t kWr = 0x8000, kWren = 0x4000;

std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%06X", v);
    return text;
}

}  // namespace

Nvm::Nvm(const Preset& preset, std::span<uint8_t> store, NvmFaults faults, Icsp16Stats& stats,
         Report report)
    : preset_(preset),
      store_(store, preset),
      faults_(faults),
      stats_(stats),
      report_(std::move(report)) {
    ClearLatches();
}

void Nvm::Violation(const std::string& what) {
    ++stats_.violations;
    if (report_) report_(what);
}

void Nvm::Enter() {
    ClearLatches();
    tableWriteSinceNvmcon_ = false;
    nvmcon_ = 0;
    nvmadr_ = 0;
    nvmadru_ = 0;
    keyStep_ = 0;
    busyUntil_ = 0;
    stuck_ = false;
    protected_ = UpdateProtection();
}

bool Nvm::UpdateProtection() {
    const Protection& p = preset_.protection;
    const uint32_t value = p.kind == Protection::Kind::kRegister
                               ? store_.Config(p.reg)
                               : store_.Word(ProtectionWordIndex()) | (~p.implemented & kErased);
    return (value & p.mask) != p.mask;
}

uint32_t Nvm::Implemented(uint32_t address) const {
    const Protection& p = preset_.protection;
    const bool word = p.kind == Protection::Kind::kWord && InProgram(address) &&
                      address / 2 == ProtectionWordIndex();
    return word ? p.implemented : kErased;
}

bool Nvm::ExecutivePresent() const {
    for (uint32_t i = 0; i < preset_.executive; ++i)
        if (store_.Executive(i) != kErased) return true;
    return false;
}

int Nvm::ConfigIndex(uint32_t address) const {
    const uint32_t base = preset_.profile->configRegisterBase;
    if (base == 0 || address < base || (address - base) % 2 != 0) return -1;
    const uint32_t i = (address - base) / 2;
    return i < preset_.configRegisters ? static_cast<int>(i) : -1;
}

uint32_t Nvm::Read(uint32_t address) const {
    if (InProgram(address)) {
        if (protected_) return 0;
        return store_.Word(address / 2) | (~Implemented(address) & kErased);
    }
    if (InExecutive(address)) return store_.Executive((address - kExecutiveBase) / 2);
    if (const int reg = ConfigIndex(address); reg >= 0) return store_.Config(reg);
    if (address == kDeviceIdAddress) return preset_.deviceId;
    if (address == kDeviceIdAddress + 2) return preset_.revision;
    if (preset_.keptWordAddress != 0 && address == preset_.keptWordAddress) return store_.Kept();
    return 0;
}

uint32_t* Nvm::Latch(uint32_t address) {
    ++stats_.tableWrites;
    const uint8_t page = preset_.profile->latchPage;
    if (page != 0 && address >> 16 != page) {
        Violation("table write at " + Hex(address) + " outside the write latches");
        return nullptr;
    }
    lastLatch_ = address & ~1u;
    tableWriteSinceNvmcon_ = true;
    return &latches_[(address / 2) % latches_.size()];
}

void Nvm::LatchLow(uint32_t address, uint16_t value) {
    if (uint32_t* latch = Latch(address)) *latch = (*latch & 0xFF0000) | value;
}

void Nvm::LatchByte(uint32_t address, int byte, uint8_t value) {
    const int shift = 8 * byte;
    if (uint32_t* latch = Latch(address)) {
        *latch = (*latch & ~(0xFFu << shift)) | static_cast<uint32_t>(value) << shift;
    }
}

uint16_t Nvm::ReadNvmcon(uint64_t ns) const {
    const bool busy = stuck_ || ns < busyUntil_;
    return static_cast<uint16_t>((nvmcon_ & ~kWr) | (busy ? kWr : 0));
}

void Nvm::WriteNvmcon(uint16_t value, uint64_t ns) {
    if (ReadNvmcon(ns) & kWr) return;  // ignored while an operation runs
    const bool start = (value & kWr) && (value & kWren);
    const bool unlocked = preset_.profile->nvmkey == 0 || keyStep_ == 2;
    keyStep_ = 0;
    nvmcon_ = value & ~kWr;
    if (start && !unlocked) {
        Violation("WR set without the NVMKEY sequence 0x55, 0xAA right before it");
        return;
    }
    if (start) {
        Start(nvmcon_, ns);
    } else {
        tableWriteSinceNvmcon_ = false;
    }
}

void Nvm::WriteNvmkey(uint8_t value) {
    keyStep_ = value == 0x55 ? 1 : value == 0xAA && keyStep_ == 1 ? 2 : 0;
}

bool Nvm::WritePair(uint32_t address, uint32_t first, uint32_t second) {
    if (address & 3) {
        Violation("double-word write at " + Hex(address) + ", not double-word aligned");
        address &= ~3u;
    }
    const bool program = InProgram(address);
    if (!program && !InExecutive(address)) {
        Violation("double-word write at " + Hex(address) + " where no flash is");
        return false;
    }
    ++stats_.pairWrites;
    if (program && protected_) return false;
    const uint32_t i = (program ? address : address - kExecutiveBase) / 2;
    const auto word = [&](uint32_t n) { return program ? store_.Word(n) : store_.Executive(n); };
    const auto set = [&](uint32_t n, uint32_t v) {
        program ? store_.SetWord(n, v) : store_.SetExecutive(n, v);
    };
    if (word(i) != kErased || word(i + 1) != kErased) ++stats_.doublePrograms;
    set(i, word(i) & first);
    set(i + 1, word(i + 1) & second);
    return true;
}

void Nvm::Start(uint16_t code, uint64_t ns) {
    stats_.regoutSinceStart = 0;
    NvmOp op = NvmOp::kNone;
    for (const NvmCode& c : preset_.profile->codes)
        if (c.nvmcon == code) op = c.op;
    const BusyTimes& busy = preset_.busy;
    switch (op) {
        case NvmOp::kRow: {
            const uint32_t rowAddresses = 2 * preset_.profile->rowInstructions;
            const uint32_t base = lastLatch_ & ~(rowAddresses - 1);
            if (!InProgram(base)) {
                Violation("row write at " + Hex(base) + " outside program memory");
                break;
            }
            ++stats_.rowWrites;
            if (faults_.stuckRow) stuck_ = true;
            if (!protected_ && !stuck_) {
                for (uint32_t i = 0; i < preset_.profile->rowInstructions; ++i) {
                    const uint32_t word = base / 2 + i;
                    store_.SetWord(word, store_.Word(word) & latches_[word % latches_.size()]);
                }
            }
            busyUntil_ = ns + busy.row;
            break;
        }
        case NvmOp::kWord: {
            ++stats_.wordWrites;
            if (faults_.stuckWord) stuck_ = true;
            const uint32_t value = latches_[(lastLatch_ / 2) % latches_.size()];
            if (InProgram(lastLatch_)) {
                if (!protected_ && !stuck_) {
                    store_.SetWord(lastLatch_ / 2, store_.Word(lastLatch_ / 2) & value);
                }
            } else if (preset_.keptWordAddress != 0 && lastLatch_ == preset_.keptWordAddress) {
                if (!stuck_) store_.SetKept(store_.Kept() & value);
            } else {
                Violation("word write at " + Hex(lastLatch_) + " where no flash is");
            }
            busyUntil_ = ns + busy.word;
            break;
        }
        case NvmOp::kConfigRegister: {
            const int reg = ConfigIndex(lastLatch_);
            if (reg < 0) {
                Violation("configuration write at " + Hex(lastLatch_) + ", no register there");
                break;
            }
            ++stats_.configWrites;
            if (faults_.stuckConfig) stuck_ = true;
            if (!stuck_) {
                store_.SetConfig(
                    reg, static_cast<uint8_t>(latches_[(lastLatch_ / 2) % latches_.size()]));
            }
            busyUntil_ = ns + busy.configRegister;
            break;
        }
        case NvmOp::kBulkErase:
            // Without the table write this family selects the erase with, nothing is erased.
            if (preset_.profile->bulkEraseNeedsTableWrite && !tableWriteSinceNvmcon_) break;
            ++stats_.bulkErases;
            if (faults_.stuckErase) stuck_ = true;
            if (!stuck_) {
                store_.EraseAll();
                protected_ = false;
            }
            busyUntil_ = ns + busy.bulkErase;
            break;
        case NvmOp::kPair:
            if (faults_.stuckWord) stuck_ = true;
            if (!stuck_) WritePair(uint32_t{nvmadru_} << 16 | nvmadr_, latches_[0], latches_[1]);
            busyUntil_ = ns + busy.pair;
            break;
        case NvmOp::kNone:
            Violation("NVMCON " + Hex(code) + " names no operation of the chip");
            break;
    }
    ClearLatches();
    tableWriteSinceNvmcon_ = false;
}

}  // namespace sim::icsp16

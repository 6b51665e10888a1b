#include "cortexm_chip.h"

#include <algorithm>

namespace sim::swd {

namespace {
constexpr uint32_t kPpbBase = 0xE0000000, kPpbBytes = 0x00100000;
constexpr uint32_t kScsBase = 0xE000E000;
constexpr uint32_t kPeripheralBase = 0x40000000, kPeripheralBytes = 0x20000000;
}  // namespace

CortexMChip::CortexMChip(const ChipPreset& chip, std::unique_ptr<FlashController> flash,
                         bool haltRefused)
    : chip_(chip),
      flash_(std::move(flash)),
      core_(chip.cpuid, haltRefused),
      sram_(chip.sramBytes, 0) {
    flash_->Attach(*this, [this] { return core_.Halted(); });
}

void CortexMChip::PowerOn(bool resetHeld) {
    std::fill(sram_.begin(), sram_.end(), 0);
    dbgmcu_[0] = chip_.dbgmcuId;
    dbgmcu_[1] = dbgmcu_[2] = dbgmcu_[3] = 0;
    core_.PowerOn();
    flash_->PowerOnReset();
    debugDisabled_ = flash_->DebugDisabled();
    if (resetHeld)
        core_.HoldInReset();
    else
        SystemReset();
}

void CortexMChip::SetResetHeld(bool held) {
    if (held == core_.InReset()) return;
    if (held)
        core_.HoldInReset();
    else
        SystemReset();
}

void CortexMChip::SystemReset() {
    flash_->Reset();
    debugDisabled_ = flash_->DebugDisabled();
    CoreReset();
}

void CortexMChip::CoreReset() {
    core_.LeaveReset(flash_->BootWord(0), flash_->BootWord(4));
}

void CortexMChip::Resume(uint64_t nowNs) {
    if (!runner_) runner_ = std::make_unique<ThumbRunner>(sram_, chip_.sramBase, *this, *flash_);
    const uint64_t romNs = flash_->OnResume(nowNs);  // ROM work that waited for the core
    const ThumbRunner::Result r = runner_->Run(core_.Registers(), nowNs + romNs);
    if (r.end == ThumbRunner::End::kBreakpoint) core_.StopAtBreakpoint(nowNs + romNs + r.ns);
    if (r.end == ThumbRunner::End::kFault) core_.StopAtFault(nowNs + romNs + r.ns);
}

BusReply CortexMChip::Read(uint32_t addr, int size, uint64_t nowNs) {
    if (In(addr, kPpbBase, kPpbBytes)) {
        if (In(addr, kScsBase, 0x1000)) return {true, core_.Read(addr & ~3u, nowNs), nowNs};
        if (DebugUnits::Owns(addr)) return {true, core_.Units().Read(addr & ~3u), nowNs};
        if (In(addr, chip_.dbgmcuBase, 16)) return {true, dbgmcu_[(addr >> 2) & 3], nowNs};
        return {true, 0, nowNs};
    }
    if (core_.InReset()) return {false, 0, nowNs};
    if (In(addr, chip_.dbgmcuBase, 16)) return {true, dbgmcu_[(addr >> 2) & 3], nowNs};
    if (flash_->Owns(addr)) return flash_->Read(addr, size, nowNs);
    if (In(addr, chip_.sramBase, chip_.sramBytes)) {
        return {true, LoadLe(&sram_[addr - chip_.sramBase], size), nowNs};
    }
    if (In(addr, kPeripheralBase, kPeripheralBytes)) return {true, 0, nowNs};
    return {false, 0, nowNs};
}

BusReply CortexMChip::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    if (In(addr, kPpbBase, kPpbBytes)) {
        if (In(addr, kScsBase, 0x1000)) {
            const ResetRequest reset = core_.Write(addr & ~3u, value);
            if (reset == ResetRequest::kSystem) SystemReset();
            if (reset == ResetRequest::kCore) CoreReset();
            if (core_.TakeResume()) Resume(nowNs);
        } else if (DebugUnits::Owns(addr)) {
            core_.Units().Write(addr & ~3u, value);
        } else if (In(addr, chip_.dbgmcuBase + 4, 12)) {
            dbgmcu_[(addr >> 2) & 3] = value;
        }
        return {true, 0, nowNs};
    }
    if (core_.InReset()) return {false, 0, nowNs};
    if (In(addr, chip_.dbgmcuBase, 16)) {
        if (addr >= chip_.dbgmcuBase + 4) dbgmcu_[(addr >> 2) & 3] = value;
        return {true, 0, nowNs};
    }
    if (flash_->Owns(addr)) {
        const BusReply r = flash_->Write(addr, size, value, nowNs);
        if (flash_->TakeResetRequest()) SystemReset();  // an option reload
        return r;
    }
    if (In(addr, chip_.sramBase, chip_.sramBytes)) {
        StoreLe(&sram_[addr - chip_.sramBase], size, value);
        return {true, 0, nowNs};
    }
    if (In(addr, kPeripheralBase, kPeripheralBytes)) return {true, 0, nowNs};
    return {false, 0, nowNs};
}

}  // namespace sim::swd

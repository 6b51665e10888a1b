#include "chip.h"

namespace sim::bdm {

Chip::Chip(const Preset& preset, std::span<uint8_t> image, Counts& counts, ClockChoice clock,
           ChipFaults faults)
    : preset_(preset),
      counts_(counts),
      store_(preset, image),
      clock_(preset.clock, clock),
      faults_(faults) {
    const ModuleEnv env{.preset = preset_,
                        .store = store_,
                        .clock = clock_,
                        .counts = counts_,
                        .stuck = faults.flashStuck};
    module_ =
        preset.module == ModuleKind::kCommand ? MakeCommandModule(env) : MakeByteWideModule(env);
    Reset(0);
    LatchSecurity();
}

void Chip::Reset(uint64_t ns) {
    regs_.clear();
    clock_.Reset();
    module_->Reset(ns);
}

void Chip::LatchSecurity() {
    secured_ = !SecurityOpen(store_.Byte(Memory::kProgram, preset_.securityByte));
}

void Chip::PowerDown(uint64_t ns) {
    module_->PowerDown(ns);
}

bool Chip::Locate(uint32_t local, Place& place) {
    for (const Window& w : preset_.windows) {
        if (w.end == 0 || local < w.first || local >= w.end) continue;
        uint32_t page = 0;
        if (w.pageReg) page = (Read(w.pageReg, 0) & w.pageMask) >> w.pageShift;
        place = {w.memory, w.base + page * w.pageBytes + (local - w.first)};
        return true;
    }
    return false;
}

uint8_t Chip::Read(uint32_t local, uint64_t ns) {
    if (module_->Owns(local)) return module_->Read(local, ns);
    if (clock_.Owns(local)) return clock_.Read(local);
    Place p;
    if (Locate(local, p)) return secured_ ? 0 : store_.Byte(p.memory, p.global);
    const auto it = regs_.find(local);
    return it == regs_.end() ? 0 : it->second;
}

void Chip::Write(uint32_t local, uint8_t value, uint64_t ns) {
    for (size_t i = 0; i < preset_.watched.size(); ++i) {
        if (preset_.watched[i] && preset_.watched[i] == local) {
            ++counts_.watchedWrites[i];
            counts_.watchedLast[i] = value;
        }
    }
    if (module_->Owns(local)) return module_->Write(local, value, ns);
    if (clock_.Owns(local)) return clock_.Write(local, value);
    Place p;
    if (Locate(local, p)) return module_->ArrayWrite(p.memory, p.global, value, ns);
    regs_[local] = value;
}

}  // namespace sim::bdm

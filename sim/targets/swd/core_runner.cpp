#include "core_runner.h"

#include <unicorn/unicorn.h>

#include <algorithm>
#include <stdexcept>

namespace sim::swd {

namespace {
constexpr uint32_t kPageBytes = 0x1000;
constexpr uint64_t kInstructionBudget = 200'000;
constexpr uint32_t kBkptException = 7;  // the emulator's number for a BKPT
constexpr int kCoreRegs[16] = {UC_ARM_REG_R0,  UC_ARM_REG_R1, UC_ARM_REG_R2,  UC_ARM_REG_R3,
                               UC_ARM_REG_R4,  UC_ARM_REG_R5, UC_ARM_REG_R6,  UC_ARM_REG_R7,
                               UC_ARM_REG_R8,  UC_ARM_REG_R9, UC_ARM_REG_R10, UC_ARM_REG_R11,
                               UC_ARM_REG_R12, UC_ARM_REG_SP, UC_ARM_REG_LR,  UC_ARM_REG_PC};
}  // namespace

// The emulator with its memory map and what its hooks saw during one run.
struct ThumbRunner::Engine {
    uc_engine* uc = nullptr;
    BusTarget* bus = nullptr;
    FlashController* flash = nullptr;
    uint64_t nowNs = 0;
    uint64_t instructions = 0;
    bool breakpoint = false, busError = false, otherException = false;
    uint32_t romPc = 0;  // a ROM entry the core reached, or 0
    struct Window {
        Engine* engine;
        uint32_t base;
    };
    std::vector<std::unique_ptr<Window>> windows;

    uint64_t Now() const { return nowNs + instructions * kCycleNs; }

    static uint64_t Load(uc_engine* uc, uint64_t offset, unsigned size, void* user) {
        auto* w = static_cast<Window*>(user);
        const BusReply r =
            w->engine->bus->Read(w->base + uint32_t(offset), int(size), w->engine->Now());
        if (!r.ok) {
            w->engine->busError = true;
            uc_emu_stop(uc);
        }
        return r.value;
    }
    static void Store(uc_engine* uc, uint64_t offset, unsigned size, uint64_t value, void* user) {
        auto* w = static_cast<Window*>(user);
        const BusReply r = w->engine->bus->Write(w->base + uint32_t(offset), int(size),
                                                 uint32_t(value), w->engine->Now());
        if (!r.ok) {
            w->engine->busError = true;
            uc_emu_stop(uc);
        }
    }
    static void Code(uc_engine*, uint64_t, uint32_t, void* user) {
        ++static_cast<Engine*>(user)->instructions;
    }
    static void Exception(uc_engine* uc, uint32_t number, void* user) {
        auto* e = static_cast<Engine*>(user);
        (number == kBkptException ? e->breakpoint : e->otherException) = true;
        uc_emu_stop(uc);
    }
    static bool Unmapped(uc_engine*, uc_mem_type type, uint64_t addr, int, int64_t, void* user) {
        auto* e = static_cast<Engine*>(user);
        if (type == UC_MEM_FETCH_UNMAPPED && e->flash->RomEntry(uint32_t(addr)))
            e->romPc = uint32_t(addr);
        else
            e->busError = true;
        return false;
    }

    // The bus behind the address range [from, to), in windows.
    void MapBus(uint64_t from, uint64_t to) {
        if (to <= from) return;
        windows.push_back(std::make_unique<Window>(Window{this, uint32_t(from)}));
        uc_mmio_map(uc, from, to - from, Load, windows.back().get(), Store, windows.back().get());
    }
};

ThumbRunner::ThumbRunner(std::vector<uint8_t>& sram, uint32_t sramBase, BusTarget& bus,
                         FlashController& flash)
    : uc_(std::make_unique<Engine>()), sram_(sram), sramBase_(sramBase), bus_(bus), flash_(flash) {
    Engine& e = *uc_;
    e.bus = &bus_;
    e.flash = &flash_;
    if (uc_open(UC_ARCH_ARM, uc_mode(UC_MODE_THUMB | UC_MODE_MCLASS), &e.uc) != UC_ERR_OK)
        throw std::runtime_error("cortexm-swd: the CPU emulator does not start");
    uc_mem_map_ptr(e.uc, sramBase_, sram_.size(), UC_PROT_ALL, sram_.data());
    // Everything else of the code, SRAM and peripheral regions and the private peripheral bus
    // through the chip's bus; the ROM's page stays unmapped, so reaching it is a call.
    const uint64_t sramEnd = uint64_t(sramBase_) + sram_.size();
    const uint64_t rom = flash_.RomPage();
    std::vector<std::pair<uint64_t, uint64_t>> holes{{sramBase_, sramEnd}};
    if (rom) holes.push_back({rom, rom + kPageBytes});
    std::sort(holes.begin(), holes.end());
    uint64_t at = 0;
    for (auto [from, to] : holes) {
        e.MapBus(at, from);
        at = to;
    }
    e.MapBus(at, 0x60000000);
    e.MapBus(0xE0000000, 0xE0100000);
    uc_hook hook;
    uc_hook_add(e.uc, &hook, UC_HOOK_CODE, reinterpret_cast<void*>(Engine::Code), &e, 1, 0);
    uc_hook_add(e.uc, &hook, UC_HOOK_INTR, reinterpret_cast<void*>(Engine::Exception), &e, 1, 0);
    uc_hook_add(e.uc, &hook, UC_HOOK_MEM_UNMAPPED, reinterpret_cast<void*>(Engine::Unmapped), &e, 1,
                0);
}

ThumbRunner::~ThumbRunner() {
    if (uc_->uc) uc_close(uc_->uc);
}

ThumbRunner::Result ThumbRunner::Run(std::array<uint32_t, 32>& regs, uint64_t nowNs) {
    Engine& e = *uc_;
    e.nowNs = nowNs;
    e.instructions = 0;
    // The debugger may have written new code since the last run: none of the old translation
    // of SRAM may run.
    uc_ctl_remove_cache(e.uc, uint64_t(sramBase_), uint64_t(sramBase_) + sram_.size());
    uint64_t romNs = 0;
    for (;;) {
        const uint32_t pc = regs[15] & ~1u;
        if (flash_.RomEntry(pc)) {
            RomCpu cpu{regs, bus_, e.Now() + romNs};
            const RomResult r = flash_.RomCall(pc, cpu);
            if (r.faulted) return {End::kFault, e.Now() - nowNs + romNs};
            romNs += r.ns;
            regs[15] = regs[14] & ~1u;  // back to LR
            continue;
        }
        for (int i = 0; i < 16; ++i) uc_reg_write(e.uc, kCoreRegs[i], &regs[i]);
        uint32_t xpsr = regs[16] | 0x01000000;  // Thumb
        uc_reg_write(e.uc, UC_ARM_REG_XPSR, &xpsr);
        e.breakpoint = e.busError = e.otherException = false;
        e.romPc = 0;
        const uint64_t left = kInstructionBudget - std::min(kInstructionBudget, e.instructions);
        uc_emu_start(e.uc, pc | 1, 0xFFFFFFFF, 0, left);
        for (int i = 0; i < 16; ++i) uc_reg_read(e.uc, kCoreRegs[i], &regs[i]);
        uc_reg_read(e.uc, UC_ARM_REG_XPSR, &regs[16]);
        regs[17] = regs[13];
        const uint64_t ns = e.Now() - nowNs + romNs;
        if (e.breakpoint) return {End::kBreakpoint, ns};
        if (e.romPc) {
            regs[15] = e.romPc;
            continue;
        }
        if (e.busError || e.otherException) return {End::kFault, ns};
        return {End::kRunning, ns};  // the budget used up, or code where none can be run
    }
}

}  // namespace sim::swd

#include "iap_flash.h"

#include <cstring>

namespace sim::swd {
using namespace iap;

namespace {
constexpr uint32_t kStackBytes = 32;  // what the routine pushes on the caller's stack

uint32_t Word(RomCpu& cpu, uint32_t addr, bool& ok) {
    const BusReply r = cpu.bus.Read(addr, 4, cpu.nowNs);
    ok = ok && r.ok;
    return r.value;
}
}  // namespace

IapFlashController::IapFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), layout_(Layout(flash)), store_(store, kMagic, layout_) {
    store_.TakeFresh();
    Reset();
}

bool IapFlashController::Owns(uint32_t addr) const {
    return In(addr, flash_.base, flash_.flashBytes) || In(addr, kIapRomPage, 0x1000);
}

uint32_t IapFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Region(kFlash).data() + offset, 4);
}

BusReply IapFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    if (In(addr, kIapRomPage, 0x1000)) return {true, 0, nowNs};
    return {true, LoadLe(store_.Region(kFlash).data() + (addr - flash_.base), size), nowNs};
}

BusReply IapFlashController::Write(uint32_t, int, uint32_t, uint64_t nowNs) {
    return {false, 0, nowNs};  // the flash takes no bus writes; the ROM writes it
}

bool IapFlashController::RomEntry(uint32_t pc) const {
    return pc == kIapEntry || pc == kIapEntryAligned;
}

RomResult IapFlashController::RomCall(uint32_t, RomCpu& cpu) {
    const uint32_t sp = cpu.regs[13];
    bool ok = true;
    // The routine saves registers on the caller's stack first.
    if (sp < kStackBytes || !cpu.bus.Write(sp - kStackBytes, 4, 0, cpu.nowNs).ok) return {true, 0};
    uint32_t p[5];
    for (uint32_t i = 0; i < 5; ++i) p[i] = Word(cpu, cpu.regs[0] + 4 * i, ok);
    if (!ok) return {true, 0};
    uint32_t results[3] = {0, 0, 0};
    uint64_t ns = 2'000;  // the routine's own bookkeeping
    results[0] = Command(p, results, cpu, ns);
    for (uint32_t i = 0; i < 3; ++i)
        if (!cpu.bus.Write(cpu.regs[1] + 4 * i, 4, results[i], cpu.nowNs).ok) return {true, 0};
    return {false, ns};
}

uint32_t IapFlashController::Command(const uint32_t* p, uint32_t* results, RomCpu& cpu,
                                     uint64_t& ns) {
    std::span<uint8_t> flash = store_.Region(kFlash);
    auto sectors = [&](uint32_t first, uint32_t last, uint32_t& status) {
        status = first > last || last >= kSectors ? kInvalidSector : kSuccess;
        return status == kSuccess;
    };
    auto preparedMask = [](uint32_t first, uint32_t last) {
        return ((1u << (last - first + 1)) - 1) << first;
    };
    uint32_t status = kSuccess;
    if (faults_.busy) return kBusy;
    switch (p[0]) {
        case 50:  // prepare sectors
            if (sectors(p[1], p[2], status) && !faults_.lockHeld)
                prepared_ |= preparedMask(p[1], p[2]);
            ns += 10'000;
            return status;
        case 51: {  // copy RAM to flash: p1 destination, p2 source, p3 count
            const uint32_t dst = p[1], src = p[2], count = p[3];
            if (dst % 256 != 0) return kDstAddrError;
            if (src % 4 != 0) return kSrcAddrError;
            if (count != 256 && count != 512 && count != 1024 && count != 4096) return kCountError;
            if (!In(dst, flash_.base, flash_.flashBytes) || dst + count > flash_.flashBytes)
                return kDstAddrNotMapped;
            const uint32_t first = dst / SectorBytes(), last = (dst + count - 1) / SectorBytes();
            const uint32_t need = preparedMask(first, last);
            if ((prepared_ & need) != need) return kSectorNotPrepared;
            for (uint32_t i = 0; i < count; i += 4) {
                const BusReply r = cpu.bus.Read(src + i, 4, cpu.nowNs);
                if (!r.ok) return kSrcAddrNotMapped;
                uint8_t* at = flash.data() + dst + i;
                StoreLe(at, 4, LoadLe(at, 4) & r.value);  // programming clears bits only
            }
            prepared_ &= ~need;
            ns += flash_.wordProgramNs * (count / 256);
            return kSuccess;
        }
        case 52:  // erase sectors
            if (!sectors(p[1], p[2], status)) return status;
            if ((prepared_ & preparedMask(p[1], p[2])) != preparedMask(p[1], p[2]))
                return kSectorNotPrepared;
            std::memset(flash.data() + p[1] * SectorBytes(), 0xFF,
                        (p[2] - p[1] + 1) * SectorBytes());
            prepared_ &= ~preparedMask(p[1], p[2]);
            ns += flash_.sectorEraseNs;
            return kSuccess;
        case 53:  // blank check sectors
            if (!sectors(p[1], p[2], status)) return status;
            for (uint32_t o = p[1] * SectorBytes(); o < (p[2] + 1) * SectorBytes(); o += 4) {
                const uint32_t word = LoadLe(flash.data() + o, 4);
                if (word != 0xFFFFFFFF) {
                    results[1] = o;
                    results[2] = word;
                    ns += o / 4 * 50;
                    return kSectorNotBlank;
                }
            }
            ns += (p[2] - p[1] + 1) * SectorBytes() / 4 * 50;
            return kSuccess;
        case 56: {  // compare: p1 destination, p2 source, p3 count
            const uint32_t dst = p[1], src = p[2], count = p[3];
            if (dst % 4 || src % 4) return kDstAddrError;
            if (count % 4) return kCountError;
            for (uint32_t i = 0; i < count; i += 4) {
                const BusReply a = cpu.bus.Read(dst + i, 4, cpu.nowNs);
                const BusReply b = cpu.bus.Read(src + i, 4, cpu.nowNs);
                if (!a.ok) return kDstAddrNotMapped;
                if (!b.ok) return kSrcAddrNotMapped;
                if (a.value != b.value) {
                    results[1] = i;
                    ns += i / 4 * 100;
                    return kCompareError;
                }
            }
            ns += count / 4 * 100;
            return kSuccess;
        }
        default:
            return kInvalidCommand;
    }
}

}  // namespace sim::swd

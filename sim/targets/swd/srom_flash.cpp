#include "srom_flash.h"

#include <cstring>

namespace sim::swd {
using namespace sromreg;

namespace {
constexpr uint32_t kKey1 = 0xB6, kKey2Base = 0xD3;
constexpr uint32_t kSuccess = 0xA0000000, kErrorKey = 0xF0000003, kErrorProtected = 0xF0000006;
constexpr uint32_t kErrorCall = 0xF0000007, kErrorParam = 0xF0000008;
constexpr uint64_t kLatchNs = 50'000, kIdNs = 20'000, kChecksumNs = 1'000'000;
constexpr uint64_t kRomStartNs = 100'000;  // the ROM's own start-up after test mode is taken

enum Call : uint32_t {
    kSiliconId = 0x00,
    kLoadLatch = 0x04,
    kWriteRow = 0x05,
    kProgramRow = 0x06,
    kEraseAll = 0x0A,
    kChecksum = 0x0B,
    kWriteProtection = 0x0D,
};

bool Keyed(uint32_t word, uint32_t call) {
    return (word & 0xFF) == kKey1 && ((word >> 8) & 0xFF) == ((kKey2Base + call) & 0xFF);
}
}  // namespace

SromFlashController::SromFlashController(const FlashSpec& flash, std::span<uint8_t> store)
    : flash_(flash), layout_(Layout(flash)), store_(store, kMagic, layout_) {
    if (store_.TakeFresh()) {
        std::span<uint8_t> p = store_.Region(kProtectionRow);
        StoreLe(p.data() + (kModeWord - kProtection), 4, uint32_t(kModeOpen) << 24);
    }
    Reset();
}

uint8_t SromFlashController::Mode() const {
    return (LoadLe(store_.Region(kProtectionRow).data() + (kModeWord - kProtection), 4) >> 24) &
           0xF;
}

void SromFlashController::Reset() {
    loadedMode_ = Mode();
    latch_.fill(0);
    sysarg_ = result_ = protectionState_ = testMode_ = pendingCall_ = 0;
    pending_ = hasResult_ = identified_ = false;
    busyUntil_ = romReadyAt_ = 0;
}

void SromFlashController::Attach(BusTarget& bus, std::function<bool()> coreHalted) {
    bus_ = &bus;
    coreHalted_ = std::move(coreHalted);
}

bool SromFlashController::Owns(uint32_t addr) const {
    return In(addr, flash_.base, flash_.flashBytes) || In(addr, kProtection, kProtectionBytes) ||
           In(addr, kSysreq, 8) || In(addr, kTestMode, 4) || In(addr, kGeometry, 4) ||
           In(addr, kRomTableId, 0x20);
}

uint32_t SromFlashController::BootWord(uint32_t offset) const {
    if (offset + 4 > flash_.flashBytes) return 0;
    return LoadLe(store_.Region(kFlash).data() + offset, 4);
}

BusReply SromFlashController::Read(uint32_t addr, int size, uint64_t nowNs) {
    uint32_t v = 0;
    if (In(addr, flash_.base, flash_.flashBytes)) {
        if (loadedMode_ == kModeProtected) return {false, 0, nowNs};
        return {true, LoadLe(store_.Region(kFlash).data() + (addr - flash_.base), size), nowNs};
    }
    if (In(addr, kProtection, kProtectionBytes))
        return {true, LoadLe(store_.Region(kProtectionRow).data() + (addr - kProtection), size),
                nowNs};
    switch (addr & ~3u) {
        case kSysreq:
            v = identified_ ? protectionState_ << 12 | (flash_.romId & 0xFF) : 0;
            if (pending_ || Busy(nowNs)) v |= kSysreqCall | kSysreqRomBusy;
            if (nowNs < romReadyAt_) v |= kSysreqRomBusy;
            break;
        case kSysarg:
            v = hasResult_ && !pending_ && !Busy(nowNs) ? result_ : sysarg_;
            break;
        case kTestMode:
            v = testMode_;
            break;
        case kGeometry:  // the flash in 256-byte units, one macro, the row in 128-byte units
            v = (flash_.flashBytes / 256) | 1u << 20 | (kRowBytes / 128) << 22;
            break;
        default: {
            // The ROM table's peripheral identification: the family (the identification's
            // low byte) in PID0 and PID1's low nibble, the designer's JEP106 code 0x34 in PID1
            // and PID2 with PID2's JEDEC bit.
            constexpr uint32_t kDesigner = 0x34;
            const uint32_t pid[4] = {flash_.romId & 0xFF, (kDesigner & 0xF) << 4,
                                     0x08 | kDesigner >> 4, 0};
            v = In(addr, kRomTableId, 16) ? pid[(addr - kRomTableId) / 4] : 0;
            break;
        }
    }
    return {true, v, nowNs};
}

BusReply SromFlashController::Write(uint32_t addr, int size, uint32_t value, uint64_t nowNs) {
    switch (addr & ~3u) {
        case kSysreq:
            if (value & kSysreqCall) {
                if (pending_ || Busy(nowNs)) break;
                pendingCall_ = value & 0xFFFF;
                pending_ = true;
                if (coreHalted_ && !coreHalted_()) Start(pendingCall_, nowNs);
            }
            break;
        case kSysarg:
            sysarg_ = value;
            hasResult_ = false;
            break;
        case kTestMode:
            // Taken only within the acquire window after the reset, before user code starts.
            if (!faults_.testModeRefused && nowNs <= releasedAt_ + kAcquireWindowNs &&
                (value & 0x80000000) && !testMode_) {
                testMode_ = 0x80000000;
                romReadyAt_ = nowNs + kRomStartNs;
            }
            break;
        default:
            return {false, 0, nowNs};  // the flash and the protection rows take no bus writes
    }
    return {true, 0, nowNs};
}

uint64_t SromFlashController::OnResume(uint64_t nowNs) {
    if (!pending_ || Busy(nowNs)) return 0;
    Start(pendingCall_, nowNs);
    return busyUntil_ - nowNs;
}

void SromFlashController::Start(uint32_t call, uint64_t nowNs) {
    uint64_t ns = 0;
    result_ = Call(call, nowNs, ns);
    hasResult_ = true;
    pending_ = false;
    busyUntil_ = nowNs + ns;
}

uint32_t SromFlashController::SramWord(uint32_t addr, uint64_t nowNs, bool& ok) const {
    const BusReply r = bus_->Read(addr, 4, nowNs);
    ok = ok && r.ok;
    return r.value;
}

void SromFlashController::EraseAll() {
    for (Region r : {kFlash, kProtectionRow}) {
        std::span<uint8_t> m = store_.Region(r);
        std::memset(m.data(), 0, m.size());
    }
}

uint32_t SromFlashController::Call(uint32_t call, uint64_t nowNs, uint64_t& ns) {
    // Calls with their parameter in SYSARG itself; the others take a block in SRAM.
    if (call == kSiliconId || call == kWriteProtection) {
        if (!Keyed(sysarg_, call)) return kErrorKey;
        if (call == kSiliconId) {
            ns = kIdNs;
            protectionState_ = loadedMode_;
            identified_ = true;
            return kSuccess | (flash_.romId & 0x0FFFFFFF);
        }
        const uint8_t mode = (sysarg_ >> 16) & 0xFF;
        ns = flash_.optionProgramNs;
        std::span<uint8_t> p = store_.Region(kProtectionRow);
        if (Mode() == kModeProtected && mode == kModeOpen) {
            EraseAll();  // opening a protected chip erases it all
            ns += flash_.massEraseNs;
        }
        std::memcpy(p.data(), latch_.data(), 32);
        StoreLe(p.data() + (kModeWord - kProtection), 4, uint32_t(mode & 0xF) << 24);
        return kSuccess;
    }
    if (!bus_) return kErrorCall;
    bool ok = true;
    const uint32_t block = sysarg_;
    const uint32_t word0 = SramWord(block, nowNs, ok);
    if (!ok) return kErrorParam;
    if (!Keyed(word0, call)) return kErrorKey;
    std::span<uint8_t> flash = store_.Region(kFlash);
    const uint32_t row = word0 >> 16;
    auto rowAt = [&](uint32_t r) -> uint8_t* {
        return r < flash_.flashBytes / kRowBytes ? flash.data() + r * kRowBytes : nullptr;
    };
    switch (call) {
        case kLoadLatch: {
            const uint32_t count = SramWord(block + 4, nowNs, ok) + 1;
            if (!ok || count > kRowBytes) return kErrorParam;
            for (uint32_t i = 0; i < count; i += 4) {
                const uint32_t w = SramWord(block + 8 + i, nowNs, ok);
                for (uint32_t k = 0; k < 4 && i + k < count; ++k)
                    latch_[i + k] = uint8_t(w >> (8 * k));
            }
            ns = kLatchNs;
            return ok ? kSuccess : kErrorParam;
        }
        case kWriteRow:
        case kProgramRow: {
            uint8_t* r = rowAt(row);
            if (!r) return kErrorParam;
            if (loadedMode_ == kModeProtected) return kErrorProtected;
            for (uint32_t i = 0; i < kRowBytes; ++i)
                r[i] = call == kWriteRow ? latch_[i] : uint8_t(r[i] | latch_[i]);
            ns = call == kWriteRow ? flash_.sectorEraseNs : flash_.wordProgramNs;
            return kSuccess;
        }
        case kEraseAll:
            if (loadedMode_ == kModeProtected) return kErrorProtected;
            for (uint8_t* r = flash.data(); r < flash.data() + flash.size(); ++r) *r = 0;
            ns = flash_.massEraseNs;
            return kSuccess;
        case kChecksum: {
            uint32_t sum = 0;
            const uint32_t first = row == 0x8000 ? 0 : row;
            const uint32_t last = row == 0x8000 ? flash_.flashBytes / kRowBytes : row + 1;
            for (uint32_t r = first; r < last; ++r)
                if (uint8_t* p = rowAt(r))
                    for (uint32_t i = 0; i < kRowBytes; ++i) sum += p[i];
            ns = kChecksumNs;
            return kSuccess | (sum & 0x0FFFFFFF);
        }
        default:
            return kErrorCall;
    }
}

}  // namespace sim::swd

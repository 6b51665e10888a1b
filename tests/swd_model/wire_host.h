// A bit-level SWD host for driving the target model in tests, and a target on a fake clock,
// supply and memory.
#pragma once

#include <bit>
#include <cstdint>
#include <vector>

#include "cortexm_target.h"
#include "sector_flash.h"

namespace swdtest {
using namespace sim::swd;

struct Bench {
    explicit Bench(const ChipPreset& chip = *FindPreset(kDefaultPreset), TargetFaults faults = {})
        : store(FlashStoreBytes(chip.flash), 0), target(chip, Env(), faults) {}
    TargetEnv Env() {
        return {[this] { return now; }, [this] { return powered; }, std::span<uint8_t>(store)};
    }
    // The chip's memory as its sector-flash controller keeps it.
    const SectorFlashStore& Store() {
        return static_cast<const SectorFlashController&>(target.Soc().Flash()).Store();
    }
    // The chip's bus as the MEM-AP sees it, with the supply noticed first.
    CortexMChip& Soc() {
        target.SwdioDrive();
        return target.Soc();
    }
    uint32_t Read(uint32_t addr) { return Soc().Read(addr, 4, now).value; }
    bool Write(uint32_t addr, uint32_t v) { return Soc().Write(addr, 4, v, now).ok; }
    void PowerCycle() {
        powered = false;
        target.SwdioDrive();
        powered = true;
        target.SwdioDrive();
    }

    uint64_t now = 0;
    bool powered = true;
    std::vector<uint8_t> store;
    CortexMTarget target;
};

constexpr uint64_t kEdgeNs = 250;

class WireHost {
  public:
    explicit WireHost(Bench& b) : b_(b) {}

    void Clock(Pin host) {
        b_.now += kEdgeNs;
        b_.target.SwclkEdge(true, host);
        b_.now += kEdgeNs;
        b_.target.SwclkEdge(false, host);
    }
    void Send(uint64_t bits, int n) {
        for (int i = 0; i < n; ++i) Clock({true, static_cast<int>((bits >> i) & 1)});
    }
    int Sample() { return ResolveSwdio({}, b_.target.SwdioDrive()); }
    void LineReset() { Send(~0ull, 60), Send(0, 2); }
    void SwitchToSwd() {
        Send(~0ull, 60);
        Send(0xE79E, 16);
        LineReset();
    }

    // One transfer; returns the ACK (7 when nobody answers). Read data and its parity check
    // land in data and parityOk.
    int Transfer(bool ap, bool read, uint32_t addr, uint32_t& data) {
        const uint32_t a2 = (addr >> 2) & 1, a3 = (addr >> 3) & 1;
        const uint32_t body = (ap ? 1 : 0) | (read ? 2 : 0) | a2 << 2 | a3 << 3;
        const uint32_t header = 1 | body << 1 | (std::popcount(body) & 1) << 5 | 1u << 7;
        Send(header, 8);
        Clock({});
        int ack = 0;
        for (int i = 0; i < 3; ++i) {
            ack |= Sample() << i;
            Clock({});
        }
        if (ack != 1) {
            Clock({true, 1});
            return ack;
        }
        if (read) {
            data = 0;
            for (int i = 0; i < 32; ++i) {
                data |= static_cast<uint32_t>(Sample()) << i;
                Clock({});
            }
            parityOk = Sample() == (std::popcount(data) & 1);
            Clock({});
            Clock({true, 1});
        } else {
            Clock({true, 1});
            Send(data, 32);
            Send(wrongParity ? !(std::popcount(data) & 1) : (std::popcount(data) & 1), 1);
        }
        return ack;
    }
    int DpRead(uint32_t addr, uint32_t& v) { return Transfer(false, true, addr, v); }
    int DpWrite(uint32_t addr, uint32_t v) { return Transfer(false, false, addr, v); }
    int ApRead(uint32_t addr, uint32_t& v) { return Transfer(true, true, addr, v); }
    int ApWrite(uint32_t addr, uint32_t v) { return Transfer(true, false, addr, v); }

    // Switch, read DPIDR, power up the debug domain, 32-bit single accesses.
    void Connect() {
        SwitchToSwd();
        uint32_t v = 0;
        DpRead(0, v);
        DpWrite(4, 0x50000000);
        ApWrite(0x00, 0x23000002);
    }
    uint32_t Read32(uint32_t addr) {
        uint32_t v = 0;
        ApWrite(0x04, addr);
        ApRead(0x0C, v);
        while (DpRead(0x0C, v) == 2) {
        }
        return v;
    }
    int Write32(uint32_t addr, uint32_t value) {
        ApWrite(0x04, addr);
        return ApWrite(0x0C, value);
    }

    bool parityOk = true;
    bool wrongParity = false;

  private:
    Bench& b_;
};

}  // namespace swdtest

// A microcontroller on its two C2 lines: C2CK (the programmer's clock) and C2D (data, driven
// by either side). The device samples C2D at each rising C2CK edge and changes what it drives
// after each falling one; C2CK held low for more than 20 us resets it (as does power-up).
//
// Frames, one strobe per field bit: START (C2D released), INS (2 bits, LSB first: 00 data
// read, 01 data write, 10 address read, 11 address write), for data frames LENGTH (2 bits:
// bytes - 1), then address write: 8 address bits; address read: 8 bits of the status that the
// device drives (bit 0 OutReady, bit 1 InBusy of FPDAT); data write: 8 bits a byte, then WAIT;
// data read: WAIT, then 8 bits a byte that the device drives; STOP (C2D released). In WAIT the
// device drives 0 for the preset's WAIT strobes and then 1.
//
// Registers by address: 0x00 device ID, 0x01 revision ID, 0x02 FPCTL (the programming key is
// 0x02 then 0x01; the FPI runs from the preset's start time after it and refuses bytes until
// then), the preset's FPDAT (the flash programming interface, fpi.h), 0xFF the supply monitor
// (bit 7, on after power-up and kept by other resets), and any other address a plain byte
// (0xB2, the oscillator set-up among them).
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "fpi.h"
#include "presets.h"

namespace sim::c2 {

// The store: a 16-byte header (magic), then the flash.
constexpr uint32_t kStoreMagic = 0x4C463243;  // "C2FL"
constexpr size_t kStoreHeaderBytes = 16;
constexpr size_t StoreBytes(const C2Preset& p) {
    return kStoreHeaderBytes + p.flashBytes;
}

// Counts of the line, kept across processes in "$ROOT/.board/c2.stats".
struct WireStats {
    uint64_t strobes;      // rising C2CK edges the powered device took (reset pulses not)
    uint64_t lastEdgeNs;   // virtual time of the last C2CK edge, in the process that made it
    uint64_t resets;       // C2CK low for more than 20 us
    uint64_t frameResets;  // of those, the ones that cut a frame short
    uint64_t contentions;  // times C2D came to be driven from both sides
    uint64_t frames;       // frames ended by their STOP
    FpiCounts fpi;
};

struct C2Faults {
    bool waitStuck = false;   // WAIT never ends
    bool silent = false;      // the device never drives C2D
    bool keyIgnored = false;  // FPCTL never takes the programming key
    FpiFaults fpi{};
};
// Names: wait-stuck, silent, key-ignored, busy-stuck, no-answer, erase-refused, refuse-blocks.
C2Faults FaultsNamed(const std::vector<std::string>& names);

struct C2Env {
    std::function<uint64_t()> nowNs;
    std::function<bool()> powered;
    std::span<uint8_t> store;  // StoreBytes(preset) bytes
    WireStats* stats;          // nullptr: counted inside the chip only
};

class C2Chip {
  public:
    C2Chip(const C2Preset& preset, C2Env env, const C2Faults& faults);

    // The lines after the programmer changed them: C2CK's level and what the programmer drives
    // on C2D (-1: released).
    void Lines(int c2ck, int hostData);
    // What the device drives on C2D (-1: released) and the level the line has.
    int Drive() const { return drive_; }
    int C2d() const;

    std::span<uint8_t> Flash() const { return env_.store.subspan(kStoreHeaderBytes); }
    const WireStats& Stats() const { return *stats_; }
    bool PageLocked(uint32_t address) const { return fpi_.PageLocked(address); }

  private:
    enum class Field : uint8_t {
        kStart,
        kIns,
        kLength,
        kAddrIn,
        kAddrOut,
        kDataIn,
        kDataOut,
        kWait,
        kStop
    };

    bool CheckPower();
    void Reset();
    // The reset of a flash error: the core and the FPI, not the frame on the lines.
    void ResetCore();
    void Falling(uint64_t now);
    void Rising(uint64_t now);
    void Sample(int bit, uint64_t now);
    uint8_t ReadRegister(uint64_t now);
    void WriteRegister(uint8_t value, uint64_t now);
    void CheckContention();

    const C2Preset preset_;
    C2Env env_;
    const C2Faults faults_;
    WireStats ownStats_{};
    WireStats* stats_;
    Fpi fpi_;

    bool powered_ = false;
    int ck_ = 1, host_ = -1, drive_ = -1;
    bool contending_ = false;
    uint64_t lowSince_ = 0;

    Field field_ = Field::kStart;
    int ins_ = 0, bit_ = 0, bytesLeft_ = 0, waitCount_ = 0;
    bool ready_ = false;
    uint8_t shift_ = 0;

    uint8_t address_ = 0;
    int keyStage_ = 0;
    uint8_t plain_[256] = {};
};

}  // namespace sim::c2

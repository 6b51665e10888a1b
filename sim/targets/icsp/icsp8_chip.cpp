#include "icsp8_chip.h"

namespace sim::icsp8 {
namespace {

constexpr int kCommandBits = 6, kFrameClocks = 16;
constexpr int kEndProgramming = 14;

}  // namespace

Icsp8Chip::Icsp8Chip(const Preset& preset, ChipEnv env)
    : preset_(preset),
      profile_(*preset.profile),
      store_(env.store, preset),
      stats_(env.stats),
      report_(std::move(env.report)),
      badWord_(env.badWord) {}

void Icsp8Chip::Violation(const std::string& what) {
    ++stats_.violations;
    if (report_) report_(what);
}

void Icsp8Chip::Breach(const std::string& what, uint64_t got, uint64_t minimum) {
    Violation(what + ": " + std::to_string(got) + " ns, at least " + std::to_string(minimum) +
              " ns");
    silent_ = true;
    drive_ = -1;
}

void Icsp8Chip::Power(bool on, uint64_t ns) {
    vdd_ = on;
    vpp_ = false;  // the adaptor tells the level again while powered
    Update(ns);
}

void Icsp8Chip::Mclr(bool high, uint64_t ns) {
    vpp_ = high;
    Update(ns);
}

void Icsp8Chip::Update(uint64_t ns) {
    const bool mode = vdd_ && vpp_;
    if (mode == mode_) return;
    mode_ = mode;
    drive_ = -1;
    if (mode) {
        Enter(ns);
    } else {
        programming_ = false;  // a word being programmed is lost
    }
}

uint16_t Icsp8Chip::ConfigWord() const {
    return profile_.configBase != 0 ? store_.Config(kConfigWord1 - kIdFirst)
                                    : store_.Config(kConfigCells - 1);
}

bool Icsp8Chip::Protects(uint16_t mask) const {
    return mask != 0 && (ConfigWord() & mask) != mask;
}

void Icsp8Chip::Enter(uint64_t ns) {
    ++stats_.entries;
    silent_ = false;
    counter_ = profile_.start;
    latches_.fill(profile_.erased);
    dataLatch_ = 0xFF;
    loaded_ = Loaded::kNone;
    phase_ = Phase::kCommand;
    bits_ = 0;
    shift_ = 0;
    programming_ = false;
    busyFrom_ = busyUntil_ = 0;
    enteredAt_ = ns;
    edgeSince_ = false;
    codeProtected_ = Protects(preset_.codeProtect);
    dataProtected_ = Protects(preset_.dataProtect);
}

void Icsp8Chip::Data(int pgd, uint64_t ns) {
    boardDrives_ = pgd >= 0;
    if (pgd < 0 || !mode_ || silent_) return;
    if (edgeSince_ && ns - lastFall_ < profile_.timing.dataHold) {
        Breach("data hold after the falling edge", ns - lastFall_, profile_.timing.dataHold);
        return;
    }
    lastData_ = ns;
}

void Icsp8Chip::Clock(bool rising, int pgd, uint64_t ns) {
    stats_.lastEdgeNs = ns;
    if (rising) ++stats_.clocks;
    if (!mode_ || silent_) return;
    if (rising) {
        Rising(ns);
    } else {
        Falling(pgd, ns);
    }
}

void Icsp8Chip::Rising(uint64_t ns) {
    const WireTiming& t = profile_.timing;
    if (!edgeSince_) {
        if (ns - enteredAt_ < t.entryHold) {
            Breach("program mode entry to the first clock", ns - enteredAt_, t.entryHold);
            return;
        }
    } else if (ns - lastFall_ < t.clockLow) {
        Breach("clock low", ns - lastFall_, t.clockLow);
        return;
    }
    if (ns < busyUntil_) {
        Breach("clock after the start of an internally timed operation", ns - busyFrom_,
               busyUntil_ - busyFrom_);
        return;
    }
    if (bits_ == 0 && edgeSince_) {
        const bool frame = phase_ != Phase::kCommand;
        const uint64_t wait = frame ? t.commandToData : t.toNextCommand;
        if (ns - lastFall_ < wait) {
            Breach(frame ? "command to its data frame" : "to the next command", ns - lastFall_,
                   wait);
            return;
        }
    }
    lastRise_ = ns;
    if (phase_ == Phase::kReadFrame) {
        const int clock = bits_ + 1;
        if (clock >= 2 && clock < kFrameClocks) {
            drive_ = value_ >> (clock - 2) & 1;
        } else if (clock == kFrameClocks) {
            drive_ = -1;
        }
    }
}

void Icsp8Chip::Falling(int pgd, uint64_t ns) {
    const WireTiming& t = profile_.timing;
    if (ns - lastRise_ < t.clockHigh) {
        Breach("clock high", ns - lastRise_, t.clockHigh);
        return;
    }
    if (boardDrives_ && phase_ != Phase::kReadFrame && ns - lastData_ < t.dataSetup) {
        Breach("data setup before the falling edge", ns - lastData_, t.dataSetup);
        return;
    }
    lastFall_ = ns;
    edgeSince_ = true;
    ++bits_;
    switch (phase_) {
        case Phase::kCommand:
            shift_ |= static_cast<uint16_t>((pgd & 1) << (bits_ - 1));
            if (bits_ == kCommandBits) {
                const int code = shift_;
                bits_ = 0;
                shift_ = 0;
                Command(code, ns);
            }
            return;
        case Phase::kWriteFrame:
            if (bits_ >= 2 && bits_ < kFrameClocks) {
                shift_ |= static_cast<uint16_t>((pgd & 1) << (bits_ - 2));
            }
            break;
        case Phase::kReadFrame:
            break;
    }
    if (bits_ < kFrameClocks) return;
    if (phase_ == Phase::kWriteFrame) {
        FrameDone(shift_);
    } else {
        ++stats_.readFrames;
    }
    phase_ = Phase::kCommand;
    bits_ = 0;
    shift_ = 0;
}

void Icsp8Chip::Command(int code, uint64_t ns) {
    ++stats_.commands;
    const CommandInfo* info = nullptr;
    for (const CommandInfo& c : profile_.commands)
        if (c.code == code) info = &c;
    if (info == nullptr) {
        Violation("command " + std::to_string(code) + " is none of the " +
                  std::string(profile_.name) + " family's");
        silent_ = true;
        return;
    }
    if (programming_ && code != kEndProgramming) {
        Violation("command " + std::to_string(code) + " while programming");
        silent_ = true;
        return;
    }
    command_ = code;
    switch (code) {
        case 0:  // Load Configuration
            counter_ = profile_.configBase;
            break;
        case 4:
            value_ = ReadWord(counter_);
            break;
        case 5:
            value_ = dataProtected_ ? 0 : store_.Eeprom(counter_ & 0xFF);
            break;
        case 6:
            Increment();
            break;
        case 8:
            BeginProgramming(ns);
            break;
        case 9:
            BulkErase(true, ns);
            break;
        case 11:
            BulkErase(false, ns);
            break;
        case kEndProgramming:
            EndProgramming(ns);
            break;
        default:
            break;
    }
    phase_ = info->frame == Frame::kWrite  ? Phase::kWriteFrame
             : info->frame == Frame::kRead ? Phase::kReadFrame
                                           : Phase::kCommand;
}

void Icsp8Chip::FrameDone(uint16_t value) {
    ++stats_.writeFrames;
    if (command_ == 3) {
        dataLatch_ = static_cast<uint8_t>(value);
        loaded_ = Loaded::kData;
        return;
    }
    latches_[counter_ % profile_.latchWords] = value & profile_.erased;
    loaded_ = Loaded::kProgram;
}

void Icsp8Chip::Increment() {
    const uint16_t base =
        profile_.configBase != 0 && counter_ >= profile_.configBase ? profile_.configBase : 0;
    counter_ = static_cast<uint16_t>(base + ((counter_ - base + 1) & profile_.counterMask));
}

bool Icsp8Chip::InProgram(uint16_t a) const {
    return a < preset_.words && (profile_.configBase == 0 || a < profile_.configBase);
}

int Icsp8Chip::ConfigCell(uint16_t a) const {
    if (profile_.configBase != 0) {
        if (a >= kIdFirst && a < kIdFirst + 4) return a - kIdFirst;
        if (a == kConfigWord1 || a == kConfigWord2) return a - kIdFirst;
        return -1;
    }
    if (a >= preset_.words && a < preset_.words + 4) return static_cast<int>(a - preset_.words);
    if (a == kConfigWord12) return static_cast<int>(kConfigCells - 1);
    return -1;
}

uint16_t Icsp8Chip::ReadWord(uint16_t a) const {
    if (InProgram(a)) return codeProtected_ ? 0 : store_.Word(a);
    if (profile_.configBase != 0 && a == kDeviceIdAddress) return preset_.deviceId;
    const int cell = ConfigCell(a);
    return cell >= 0 ? store_.Config(static_cast<uint32_t>(cell)) : 0;
}

void Icsp8Chip::ProgramWord(uint16_t a, uint16_t latch) {
    if (a == badWord_) return;
    if (InProgram(a)) {
        if (!codeProtected_) store_.SetWord(a, store_.Word(a) & latch);
        return;
    }
    const int cell = ConfigCell(a);
    if (cell >= 0) {
        store_.SetConfig(static_cast<uint32_t>(cell), store_.Config(cell) & latch);
    }
}

void Icsp8Chip::BeginProgramming(uint64_t ns) {
    if (!profile_.internallyTimed) {
        programming_ = true;
        programStart_ = ns;
        return;
    }
    uint64_t busy = preset_.busy.programRow;
    if (loaded_ == Loaded::kData) {
        const uint32_t at = counter_ & 0xFF;
        if (badWord_ != kEepromFaultBase + at) store_.SetEeprom(at, dataLatch_);
        busy = preset_.busy.eepromByte;
    } else if (counter_ < profile_.configBase) {
        // A row of latches at once; the latches not loaded are all ones and change nothing.
        const uint16_t base = static_cast<uint16_t>(counter_ & ~(profile_.latchWords - 1u));
        for (uint16_t j = 0; j < profile_.latchWords; ++j) ProgramWord(base + j, latches_[j]);
    } else {
        // Configuration space: the one word at the counter.
        ProgramWord(counter_, latches_[counter_ % profile_.latchWords]);
        busy = preset_.busy.configWord;
    }
    ++stats_.programCycles;
    latches_.fill(profile_.erased);
    loaded_ = Loaded::kNone;
    busyFrom_ = ns;
    busyUntil_ = ns + busy;
}

void Icsp8Chip::EndProgramming(uint64_t ns) {
    if (!programming_) {
        Violation("End Programming without Begin Programming");
        return;
    }
    programming_ = false;
    const uint64_t held = ns - programStart_;
    if (held < preset_.busy.programHold) {
        Breach("programming between Begin and End Programming", held, preset_.busy.programHold);
        return;
    }
    ProgramWord(counter_, latches_[0]);
    ++stats_.programCycles;
    latches_.fill(profile_.erased);
    loaded_ = Loaded::kNone;
}

void Icsp8Chip::BulkErase(bool programMemory, uint64_t ns) {
    ++stats_.bulkErases;
    busyFrom_ = ns;
    busyUntil_ = ns + preset_.busy.bulkErase;
    if (!programMemory) {
        store_.EraseEeprom();
        return;
    }
    // From configuration space (the 12-bit family: from the user IDs) the erase takes the IDs
    // and configuration words too, and with them the protection.
    const bool all = profile_.configBase != 0
                         ? counter_ >= profile_.configBase
                         : counter_ >= preset_.words && counter_ < preset_.words + 4;
    store_.ErasePrograms(all);
    if (all) {
        codeProtected_ = false;
        dataProtected_ = false;
    }
}

}  // namespace sim::icsp8

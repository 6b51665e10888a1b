#include "mcu16_chip.h"

#include <algorithm>

namespace sim::jtag {

// The debug-command register as the chip decodes it, clock by clock.
class Mcu16Chip::CommandPort final : public DataRegister {
  public:
    explicit CommandPort(Mcu16Chip& chip) : chip_(chip) {}

    void Capture() override { Start(Phase::kCode); }
    void Resume() override { Start(Phase::kDummy); }

    int Out() override {
        if (phase_ == Phase::kWait) {
            if (!Ready()) return 1;
            readyShown_ = true;
            return 0;
        }
        if (phase_ == Phase::kData && !write_) return (value_ >> bit_) & 1;
        return 1;
    }

    void Shift(int tdi) override {
        switch (phase_) {
            case Phase::kDummy:
                phase_ = Phase::kCode;
                break;
            case Phase::kCode:
                code_ |= static_cast<uint32_t>(tdi) << codeBits_;
                if (++codeBits_ == 4) Decode();
                break;
            case Phase::kTurn:
                phase_ = Phase::kWait;
                break;
            case Phase::kWait:
                if (!readyShown_) {
                    ++waited_;
                    break;
                }
                phase_ = Phase::kData;
                if (!write_) value_ = chip_.ExecuteRead(code_);
                break;
            case Phase::kData:
                if (write_) value_ |= static_cast<uint32_t>(tdi) << bit_;
                if (++bit_ == bits_) {
                    if (write_) chip_.ExecuteWrite(code_, value_);
                    phase_ = Phase::kDone;
                }
                break;
            case Phase::kDone:
                break;
        }
    }

    void Update() override {}

  private:
    enum class Phase : uint8_t { kDummy, kCode, kTurn, kWait, kData, kDone };

    void Start(Phase phase) {
        phase_ = phase;
        code_ = 0;
        codeBits_ = 0;
        waited_ = 0;
        readyShown_ = false;
        never_ = false;
        bit_ = 0;
        value_ = 0;
    }

    // The command's direction and data width, and whether the port takes it now.
    void Decode() {
        phase_ = Phase::kTurn;
        const Mcu16Chip& c = chip_;
        switch (code_) {
            case kCmdDebugMode:
                Set(true, 16, true);
                break;
            case kCmdConnect:
                Set(true, 8, true);
                break;
            case kCmdStatus:
                Set(false, 16, true);
                break;
            case kCmdAddress:
                Set(true, 24, c.memoryOn_);
                break;
            case kCmdWrite:
                Set(true, 16, c.memoryOn_);
                break;
            case kCmdReadStep:
            case kCmdRead:
                Set(false, 16, c.memoryOn_);
                break;
            default:
                Set(false, 16, false);
                break;
        }
    }
    void Set(bool write, int bits, bool taken) {
        write_ = write;
        bits_ = bits;
        never_ = !taken;
    }

    bool Ready() const {
        if (never_ || waited_ < chip_.preset_.readyClocks) return false;
        return write_ ? !chip_.faults_.writeBusy : !chip_.faults_.readBusy;
    }

    Mcu16Chip& chip_;
    Phase phase_ = Phase::kDone;
    uint32_t code_ = 0;
    int codeBits_ = 0;
    int waited_ = 0;
    bool readyShown_ = false, never_ = false, write_ = false;
    int bits_ = 0, bit_ = 0;
    uint32_t value_ = 0;
};

Mcu16Chip::Mcu16Chip(const JtagPreset& preset, std::span<uint8_t> store, Clock clock,
                     Mcu16Faults faults, Mcu16Counts* counts)
    : preset_(preset),
      store_(preset, store),
      clock_(std::move(clock)),
      faults_(faults),
      counts_(counts),
      idcode_(32, [this](ShiftChain& c) { c.Load(preset_.idcode); }),
      bypass_(1, [](ShiftChain& c) { c.Load(0); }),
      control_(
          3, [this](ShiftChain& c) { c.Load(controlValue_); },
          [this](const ShiftChain& c, size_t shifts) {
              if (shifts == 3) controlValue_ = static_cast<uint32_t>(c.Value());
          }),
      port_(std::make_unique<CommandPort>(*this)) {}

Mcu16Chip::~Mcu16Chip() = default;

DataRegister& Mcu16Chip::Register(uint32_t instruction) {
    switch (instruction) {
        case kMcu16IrIdcode:
            return idcode_;
        case kMcu16IrControl:
            return control_;
        case kMcu16IrCommand:
            // The debug port is open once the control register holds 2.
            if (controlValue_ == 2) return *port_;
            return bypass_;
        default:
            return bypass_;
    }
}

void Mcu16Chip::PowerUp() {
    controlValue_ = 0;
    debugMode_ = memoryOn_ = false;
    address_ = 0;
    connectRegs_.fill(0);
    statusReads_ = 0;
    readUnlocked_ = writeUnlocked_ = false;
    seq_ = Seq::kIdle;
    pageMode_ = refused_ = everBusy_ = false;
    loaded_ = 0;
    passwordWords_ = 0;
    busyUntil_ = 0;
}

uint32_t Mcu16Chip::ExecuteRead(uint32_t code) {
    switch (code) {
        case kCmdStatus:
            // The protection state is loaded from the security pages during the first status
            // read after power-up, which therefore still shows 0.
            if (statusReads_++ == 0) return 0;
            return Protected() ? kMcu16StatusProtected : 0;
        case kCmdReadStep: {
            const uint16_t v = ReadMemory(address_);
            address_ = (address_ + 2) & 0xFFFFFF;
            return v;
        }
        case kCmdRead:
            return ReadMemory(address_);
        default:
            return 0;
    }
}

void Mcu16Chip::ExecuteWrite(uint32_t code, uint32_t data) {
    switch (code) {
        case kCmdDebugMode:
            debugMode_ = data == 3;
            break;
        case kCmdConnect:
            memoryOn_ = data == 1;
            break;
        case kCmdAddress:
            address_ = data & 0xFFFFFF;
            break;
        case kCmdWrite:
            WriteMemory(address_, static_cast<uint16_t>(data));
            break;
        default:
            break;
    }
}

bool Mcu16Chip::Protected() const {
    const std::span<uint8_t> page = store_.SecurityPage(1);
    auto word = [&](int i) { return static_cast<uint16_t>(page[2 * i] | page[2 * i + 1] << 8); };
    return word(0) == kMcu16ProtectMark && word(1) == kMcu16ProtectMark;
}

bool Mcu16Chip::FlashOpen() const {
    return debugMode_ && connectRegs_[(0xF0FC - kMcu16ConnectRegs) / 2] == kMcu16ConnectDone;
}

bool Mcu16Chip::Busy() const {
    if (faults_.flashBusy && everBusy_) return true;
    return clock_() < busyUntil_;
}

uint16_t Mcu16Chip::FlashStatus() const {
    return static_cast<uint16_t>((Busy() ? 1 : 0) | (pageMode_ ? 2 : 0) | (refused_ ? 4 : 0));
}

void Mcu16Chip::CountGap(uint32_t offset) {
    if (counts_ && offset >= kMcu16GapStart && offset < kMcu16GapEnd) ++counts_->gapAccesses;
}

uint16_t Mcu16Chip::FlashWord(uint32_t offset) const {
    const std::span<uint8_t> f = store_.Flash();
    return static_cast<uint16_t>(f[offset] | f[offset + 1] << 8);
}

uint16_t Mcu16Chip::ReadMemory(uint32_t address) {
    address &= 0xFFFFFE;
    if (address == kMcu16IdWords) return preset_.idDevice;
    if (address == kMcu16IdWords + 2) return preset_.idMaker;
    if (address >= kMcu16ConnectRegs && address < kMcu16ConnectRegs + 32) {
        const uint16_t v = connectRegs_[(address - kMcu16ConnectRegs) / 2];
        return faults_.connectReadBack && address == 0xF0FC ? static_cast<uint16_t>(v & ~8) : v;
    }
    if (address == kMcu16FlashStatus) return FlashStatus();
    if (address >= kMcu16FlashBase && address - kMcu16FlashBase < preset_.flashBytes) {
        const uint32_t offset = address - kMcu16FlashBase;
        CountGap(offset);
        if (!FlashOpen() || (Protected() && !readUnlocked_)) return 0;
        return FlashWord(offset);
    }
    return 0;
}

void Mcu16Chip::WriteMemory(uint32_t address, uint16_t data) {
    address &= 0xFFFFFE;
    if (address >= kMcu16ConnectRegs && address < kMcu16ConnectRegs + 32) {
        connectRegs_[(address - kMcu16ConnectRegs) / 2] = data;
        return;
    }
    if (address < kMcu16FlashBase) return;
    const uint32_t offset = address - kMcu16FlashBase;
    if (offset < preset_.flashBytes) CountGap(offset);
    if (FlashOpen()) FlashCommand(offset, data);
}

void Mcu16Chip::Abort() {
    seq_ = Seq::kIdle;
    pageMode_ = false;
}

void Mcu16Chip::FlashCommand(uint32_t offset, uint16_t data) {
    if (Busy()) {
        refused_ = true;
        return;
    }
    const uint32_t low = offset & 0xFF;
    switch (seq_) {
        case Seq::kIdle:
            if (low == 0xAA && data == 0x50) seq_ = Seq::kPageEnter;
            if (low == 0xAA && data == 0x55) seq_ = Seq::kSecurityEnter;
            if (low == 0xAA && data == 0x80) seq_ = Seq::kErase1;
            if (low == 0x3C && data == 0x00) {
                seq_ = Seq::kPassword;
                passwordWords_ = 0;
            }
            break;
        case Seq::kPageEnter:
            if (data != 0xAA || offset >= preset_.flashBytes) return Abort();
            pageMode_ = true;
            pageTarget_ = -1;
            pageOffset_ = offset & ~0x7Fu;
            loaded_ = 0;
            seq_ = Seq::kLoad;
            break;
        case Seq::kSecurityEnter:
            if (data != 0xAA || (offset != 0 && offset != kSecurityPageBytes)) return Abort();
            pageMode_ = true;
            pageTarget_ = static_cast<int>(offset / kSecurityPageBytes);
            loaded_ = 0;
            seq_ = Seq::kLoad;
            break;
        case Seq::kLoad:
            if (low == 0xF2) {
                if (loaded_ < static_cast<int>(pageBuffer_.size())) {
                    pageBuffer_[loaded_++] = data;
                } else {
                    refused_ = true;
                }
            } else if (low == 0xAA && data == 0xA0) {
                seq_ = Seq::kWritePage;
            } else {
                Abort();
            }
            break;
        case Seq::kWritePage:
            if (low != 0x5A || data != 0xAA) return Abort();
            WritePage();
            break;
        case Seq::kErase1:
            if (low != 0x54 || data != 0xAA) return Abort();
            seq_ = Seq::kErase2;
            break;
        case Seq::kErase2:
            seq_ = Seq::kIdle;
            if (data == 0x33) EraseSector(offset);
            break;
        case Seq::kPassword:
            if (passwordWords_ < 4) {
                const uint32_t want = passwordWords_ % 2 ? 0xAA : 0x54;
                if (low != want) return Abort();
                password_[passwordWords_++] = data;
                break;
            }
            seq_ = Seq::kIdle;
            if (low == 0x5A) CheckPassword(data);
            break;
    }
}

void Mcu16Chip::WritePage() {
    seq_ = Seq::kIdle;
    // Refused on a protected chip without the write unlock: page mode stays on.
    if (Protected() && !writeUnlocked_) {
        refused_ = true;
        return;
    }
    std::span<uint8_t> target = pageTarget_ < 0 ? store_.Flash().subspan(pageOffset_, 128)
                                                : store_.SecurityPage(pageTarget_);
    if (pageTarget_ < 0) CountGap(pageOffset_);
    for (size_t i = 0; i < pageBuffer_.size(); ++i) {
        const uint16_t v = i < static_cast<size_t>(loaded_) ? pageBuffer_[i] : 0;
        target[2 * i] |= static_cast<uint8_t>(v);
        target[2 * i + 1] |= static_cast<uint8_t>(v >> 8);
    }
    pageMode_ = false;
    everBusy_ = true;
    busyUntil_ = clock_() + preset_.pageProgramNs;
}

void Mcu16Chip::EraseSector(uint32_t offset) {
    if (offset >= preset_.flashBytes || (Protected() && !writeUnlocked_)) {
        refused_ = true;
        return;
    }
    const uint32_t sector = offset & ~0xFFFu;
    CountGap(sector);
    std::span<uint8_t> bytes =
        store_.Flash().subspan(sector, std::min<size_t>(4096, preset_.flashBytes - sector));
    std::fill(bytes.begin(), bytes.end(), 0);
    if (sector == 0) {
        for (int n = 0; n < 2; ++n) {
            std::span<uint8_t> page = store_.SecurityPage(n);
            std::fill(page.begin(), page.end(), 0);
        }
    }
    everBusy_ = true;
    busyUntil_ = clock_() + preset_.sectorEraseNs;
}

void Mcu16Chip::CheckPassword(uint16_t last) {
    if (counts_) {
        if (last == 0x55) ++counts_->readUnlocks;
        if (last == 0x05) ++counts_->writeUnlocks;
    }
    const std::span<uint8_t> page = store_.SecurityPage(0);
    bool match = true;
    for (int i = 0; i < 4; ++i)
        match = match && password_[i] == static_cast<uint16_t>(page[2 * i] | page[2 * i + 1] << 8);
    if (!match) return;
    if (last == 0x55) readUnlocked_ = true;
    if (last == 0x05) writeUnlocked_ = true;
}

}  // namespace sim::jtag

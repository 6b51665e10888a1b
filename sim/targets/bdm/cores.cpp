// The hardware memory commands of the 16-bit cores (WRITE_BYTE 0xC0 and READ_BYTE 0xE0 with
// the byte in its lane of a data word: the high byte for an even address, the low byte for an
// odd one; WRITE_WORD 0xC8 and READ_WORD 0xE8 at the aligned word) and of the 8-bit cores
// (WRITE_BYTE 0xC0 and READ_BYTE 0xE0 with one data byte); the 32-bit cores' commands with
// 24-bit addresses (below). Other command bytes are ignored.
#include "cores.h"

#include <limits>

namespace sim::bdm {
namespace {

constexpr uint8_t kWriteByte = 0xC0, kWriteWord = 0xC8, kReadByte = 0xE0, kReadWord = 0xE8;

class MemoryCommands : public CoreDecoder {
  public:
    MemoryCommands(Chip& chip, Counts& counts, bool wordBus)
        : chip_(chip), counts_(counts), wordBus_(wordBus) {}

    Reply Byte(uint8_t byte, uint64_t ns) override {
        if (need_ == 0) {
            command_ = byte;
            got_ = 0;
            operand_ = 0;
            switch (byte) {
                case kWriteByte:
                    need_ = wordBus_ ? 4 : 3;
                    break;
                case kReadByte:
                    need_ = 2;
                    break;
                case kWriteWord:
                    need_ = wordBus_ ? 4 : 0;
                    break;
                case kReadWord:
                    need_ = wordBus_ ? 2 : 0;
                    break;
                default:
                    need_ = 0;
            }
            return {};
        }
        operand_ = operand_ << 8 | byte;
        if (++got_ < need_) return {};
        need_ = 0;
        ++counts_.commands;
        return Execute(ns);
    }

    void Abort() override { need_ = 0; }

  private:
    Reply Execute(uint64_t ns) {
        const int dataBytes = got_ - 2;
        const uint32_t address = operand_ >> (8 * dataBytes) & 0xFFFF;
        const uint32_t data = operand_ & ((1u << (8 * dataBytes)) - 1);
        const uint32_t aligned = address & ~1u;
        switch (command_) {
            case kWriteByte:
                if (!wordBus_)
                    chip_.Write(address, static_cast<uint8_t>(data), ns);
                else
                    chip_.Write(address, static_cast<uint8_t>(address & 1 ? data : data >> 8), ns);
                return {};
            case kWriteWord:
                chip_.Write(aligned, static_cast<uint8_t>(data >> 8), ns);
                chip_.Write(aligned + 1, static_cast<uint8_t>(data), ns);
                return {};
            case kReadByte: {
                const uint8_t v = chip_.Read(address, ns);
                if (!wordBus_) return {8, v};
                return {16, address & 1 ? v : static_cast<uint32_t>(v) << 8};
            }
            case kReadWord:
                return {16, static_cast<uint32_t>(chip_.Read(aligned, ns)) << 8 |
                                chip_.Read(aligned + 1, ns)};
            default:
                return {};
        }
    }

    Chip& chip_;
    Counts& counts_;
    const bool wordBus_;
    uint8_t command_ = 0;
    int need_ = 0, got_ = 0;
    uint32_t operand_ = 0;
};

// The 32-bit cores: 0x10 write byte, 0x18 write longword, 0x30 read byte, 0x38 read longword,
// 0x3A read the next longword (24-bit addresses, most significant byte first), 0x2D read and
// 0x0D write the debug status byte XCSR (0x80 halted, 0x04 the bus clock for BDM, 0x02 secured,
// 0x01 BDM enabled), 0x0E and 0x0F write control bytes 2 and 3, 0x00 nothing. Writing XCSR with
// 0x02 set to a secured chip mass-erases its flash at the clock control byte 3 divides (as the
// flash module's FCDIV would); the status keeps 0x02 until the erase is done, and the chip is
// open until its next reset.
class LongCommands : public CoreDecoder {
  public:
    LongCommands(Chip& chip, Counts& counts) : chip_(chip), counts_(counts) {}

    Reply Byte(uint8_t byte, uint64_t ns) override {
        Settle(ns);
        if (need_ < 0) {
            command_ = byte;
            operand_ = 0;
            got_ = 0;
            need_ = Operands(byte);
            if (need_ != 0) return {};
        } else {
            operand_ = operand_ << 8 | byte;
            if (++got_ < need_) return {};
        }
        need_ = -1;
        ++counts_.commands;
        return Execute(ns);
    }

    void Abort() override { need_ = -1; }
    void Reset(uint64_t ns) override {
        Settle(ns);
        Abort();
        eraseUntil_ = kNever;
        clksw_ = true;
        csr3_ = 0;
    }

  private:
    static constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

    // Operand bytes after the command byte; -1 for a byte that is no command.
    static int Operands(uint8_t command) {
        switch (command) {
            case 0x10:
                return 4;
            case 0x18:
                return 7;
            case 0x30:
            case 0x38:
                return 3;
            case 0x3A:
            case 0x2D:
            case 0x00:
                return 0;
            case 0x0D:
            case 0x0E:
            case 0x0F:
                return 1;
            default:
                return -1;
        }
    }

    uint32_t ReadLong(uint32_t a, uint64_t ns) {
        uint32_t v = 0;
        for (uint32_t i = 0; i < 4; ++i) v = v << 8 | chip_.Read((a + i) & 0xFFFFFF, ns);
        return v;
    }

    uint8_t Status() const {
        const bool secured = chip_.Secured() || eraseUntil_ != kNever;
        return static_cast<uint8_t>((chip_.Faults().noHalt ? 0 : 0x80) | (clksw_ ? 0x04 : 0) |
                                    (secured ? 0x02 : 0) | 0x01);
    }

    void Settle(uint64_t ns) {
        if (eraseUntil_ == kNever || ns < eraseUntil_) return;
        chip_.Store().Erase(Memory::kProgram);
        chip_.Unsecure();
        ++counts_.erases;
        eraseUntil_ = kNever;
    }

    Reply Execute(uint64_t ns) {
        switch (command_) {
            case 0x10:
                chip_.Write(static_cast<uint32_t>(operand_ >> 8), static_cast<uint8_t>(operand_),
                            ns);
                return {};
            case 0x18:
                for (uint32_t i = 0; i < 4; ++i)
                    chip_.Write(static_cast<uint32_t>(operand_ >> 32) + i,
                                static_cast<uint8_t>(operand_ >> (24 - 8 * i)), ns);
                return {};
            case 0x30:
                return {8, chip_.Read(static_cast<uint32_t>(operand_), ns)};
            case 0x38:
                next_ = static_cast<uint32_t>(operand_) + 4;
                return {32, ReadLong(static_cast<uint32_t>(operand_), ns)};
            case 0x3A:
                next_ += 4;
                return {32, ReadLong(next_ - 4, ns)};
            case 0x2D:
                return {8, Status()};
            case 0x0D:
                clksw_ = operand_ & 0x04;
                if ((operand_ & 0x02) && chip_.Secured() && eraseUntil_ == kNever) StartErase(ns);
                return {};
            case 0x0F:
                csr3_ = static_cast<uint8_t>(operand_);
                return {};
            default:  // 0x0E (control byte 2) and 0x00 change nothing the model shows
                return {};
        }
    }

    void StartErase(uint64_t ns) {
        const Preset& p = chip_.preset();
        const double fclk = ByteWideFclkHz(chip_.Clock().Hz() / p.busDivider, csr3_);
        const uint64_t duration =
            fclk > 0 ? static_cast<uint64_t>(p.times.eraseAll * 1e9 / fclk) : 0;
        eraseUntil_ = chip_.Faults().flashStuck ? kNever - 1 : ns + duration;
        counts_.eraseFclkHz = static_cast<uint32_t>(fclk);
        counts_.flashBusyNs += duration;
    }

    Chip& chip_;
    Counts& counts_;
    uint8_t command_ = 0;
    int need_ = -1, got_ = 0;
    uint64_t operand_ = 0;
    uint32_t next_ = 0;
    bool clksw_ = true;
    uint8_t csr3_ = 0;
    uint64_t eraseUntil_ = kNever;
};

}  // namespace

std::unique_ptr<CoreDecoder> MakeCore(Chip& chip, Counts& counts) {
    if (chip.preset().core == CoreKind::kLong32)
        return std::make_unique<LongCommands>(chip, counts);
    return std::make_unique<MemoryCommands>(chip, counts, chip.preset().core == CoreKind::kWord16);
}

}  // namespace sim::bdm

// The hardware memory commands of the 16-bit cores (WRITE_BYTE 0xC0 and READ_BYTE 0xE0 with
// the byte in its lane of a data word: the high byte for an even address, the low byte for an
// odd one; WRITE_WORD 0xC8 and READ_WORD 0xE8 at the aligned word) and of the 8-bit cores
// (WRITE_BYTE 0xC0 and READ_BYTE 0xE0 with one data byte). Other command bytes are not
// memory commands and are ignored.
#include "cores.h"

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

}  // namespace

std::unique_ptr<CoreDecoder> MakeCore(Chip& chip, Counts& counts) {
    return std::make_unique<MemoryCommands>(chip, counts, chip.preset().core == CoreKind::kWord16);
}

}  // namespace sim::bdm

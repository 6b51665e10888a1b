#include "buspirate_session.h"

namespace sim::swd {

namespace {
constexpr uint8_t kOk = 0x01;
}

void BusPirateSession::Tick() {
    halfPeriod_();
    wire_.SwclkEdge(true, host_);
    halfPeriod_();
    wire_.SwclkEdge(false, host_);
}

void BusPirateSession::WriteBit(int bit) {
    host_ = {true, bit};
    Tick();
}

int BusPirateSession::ReadBit() {
    host_ = {};
    halfPeriod_();
    wire_.SwclkEdge(true, host_);
    const int bit = ResolveSwdio(host_, wire_.SwdioDrive());
    halfPeriod_();
    wire_.SwclkEdge(false, host_);
    return bit;
}

std::string BusPirateSession::Feed(uint8_t byte) {
    switch (mode_) {
        case Mode::kTerminal:
            zeros_ = byte == 0 ? zeros_ + 1 : 0;
            if (zeros_ < 20) return {};
            zeros_ = 0;
            mode_ = Mode::kBitbang;
            return "BBIO1";
        case Mode::kBitbang:
            if (byte == 0x00) return "BBIO1";
            if (byte == 0x05) {
                mode_ = Mode::kRawWire;
                return "RAW1";
            }
            if (byte == 0x0F) {
                mode_ = Mode::kTerminal;
                resetRequested_ = true;
                return std::string(1, kOk);
            }
            return {};  // other bit-bang modes are not offered
        case Mode::kRawWire:
            return RawCommand(byte);
    }
    return {};
}

std::string BusPirateSession::RawCommand(uint8_t cmd) {
    if (bulkLeft_ > 0) {
        --bulkLeft_;
        for (int i = 0; i < 8; ++i) WriteBit(lsbFirst_ ? (cmd >> i) & 1 : (cmd >> (7 - i)) & 1);
        return std::string(1, '\0');
    }
    if (bitsLeft_ > 0) {
        for (int i = 0; i < bitsLeft_; ++i) WriteBit((cmd >> (7 - i)) & 1);
        bitsLeft_ = 0;
        return std::string(1, kOk);
    }
    switch (cmd) {
        case 0x00:
            mode_ = Mode::kBitbang;
            return "BBIO1";
        case 0x01:
            return "RAW1";
        case 0x06: {
            uint8_t v = 0;
            for (int i = 0; i < 8; ++i) {
                const int bit = ReadBit();
                v |= static_cast<uint8_t>(bit << (lsbFirst_ ? i : 7 - i));
            }
            return std::string(1, static_cast<char>(v));
        }
        case 0x07:
            return std::string(1, static_cast<char>(ReadBit()));
        case 0x08:
            return std::string(1, static_cast<char>(ResolveSwdio(host_, wire_.SwdioDrive())));
        case 0x09:
            Tick();
            return std::string(1, kOk);
        case 0x0C:
            host_ = {true, 0};
            return std::string(1, kOk);
        case 0x0D:
            host_ = {true, 1};
            return std::string(1, kOk);
        default:
            break;
    }
    switch (cmd & 0xF0) {
        case 0x10:
            bulkLeft_ = (cmd & 0x0F) + 1;
            return std::string(1, kOk);
        case 0x20:
            for (int i = 0; i <= (cmd & 0x0F); ++i) Tick();
            return std::string(1, kOk);
        case 0x30:
            bitsLeft_ = (cmd & 0x07) + 1;
            return {};
        case 0x40: {
            const bool wasHeld = !(periph_ & kAux);
            periph_ = cmd & 0x0F;
            const bool held = !(periph_ & kAux);
            if (held != wasHeld) wire_.SetResetLine(held);
            return std::string(1, kOk);
        }
        case 0x60:
        case 0x70:
            return std::string(1, kOk);
        case 0x80:
        case 0x90:
            lsbFirst_ = cmd & 0x02;
            return std::string(1, kOk);
        default:
            return std::string(1, kOk);
    }
}

}  // namespace sim::swd

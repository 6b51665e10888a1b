#include "c2_chip.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace sim::c2 {

namespace {
enum Instruction : int { kDataRead = 0b00, kDataWrite = 0b01, kAddrRead = 0b10, kAddrWrite = 0b11 };
enum Register : uint8_t { kDeviceId = 0x00, kRevisionId = 0x01, kFpctl = 0x02, kMonitor = 0xFF };
constexpr uint8_t kMonitorOn = 0x80;
constexpr uint64_t kResetLowNs = 20000;
}  // namespace

C2Faults FaultsNamed(const std::vector<std::string>& names) {
    C2Faults f;
    const struct {
        const char* name;
        bool* flag;
    } known[] = {{"wait-stuck", &f.waitStuck},          {"silent", &f.silent},
                 {"key-ignored", &f.keyIgnored},        {"busy-stuck", &f.fpi.busyStuck},
                 {"no-answer", &f.fpi.noAnswer},        {"erase-refused", &f.fpi.eraseRefused},
                 {"refuse-blocks", &f.fpi.refuseBlocks}};
    for (const std::string& name : names) {
        const auto it = std::find_if(std::begin(known), std::end(known),
                                     [&](const auto& k) { return name == k.name; });
        if (it == std::end(known)) throw std::invalid_argument("c2: no fault " + name);
        *it->flag = true;
    }
    return f;
}

namespace {
std::span<uint8_t> Formatted(const C2Preset& preset, std::span<uint8_t> store) {
    uint32_t magic = 0;
    std::memcpy(&magic, store.data(), sizeof magic);
    if (magic != kStoreMagic || store.size() != StoreBytes(preset)) {
        std::fill(store.begin(), store.end(), 0xFF);
        std::memset(store.data(), 0, kStoreHeaderBytes);
        std::memcpy(store.data(), &kStoreMagic, sizeof kStoreMagic);
    }
    return store.subspan(kStoreHeaderBytes);
}
}  // namespace

C2Chip::C2Chip(const C2Preset& preset, C2Env env, const C2Faults& faults)
    : preset_(preset),
      env_(std::move(env)),
      faults_(faults),
      stats_(env_.stats ? env_.stats : &ownStats_),
      fpi_(preset, Formatted(preset, env_.store), faults.fpi, &stats_->fpi) {}

int C2Chip::C2d() const {
    if (host_ >= 0) return host_;
    return drive_ >= 0 ? drive_ : 1;  // pulled up
}

bool C2Chip::CheckPower() {
    const bool on = env_.powered();
    if (on && !powered_) {
        plain_[kMonitor] = kMonitorOn;
        fpi_.SetSupplyMonitor(true);
        Reset();
    }
    if (!on) drive_ = -1;
    powered_ = on;
    return on;
}

void C2Chip::Reset() {
    field_ = Field::kStart;
    drive_ = -1;
    ResetCore();
}

void C2Chip::ResetCore() {
    address_ = 0;
    keyStage_ = 0;
    fpi_.Reset();
}

void C2Chip::Lines(int c2ck, int hostData) {
    host_ = hostData;
    const int before = ck_;
    ck_ = c2ck;
    if (!CheckPower()) return;
    CheckContention();
    if (c2ck == before) return;
    const uint64_t now = env_.nowNs();
    stats_->lastEdgeNs = now;
    c2ck ? Rising(now) : Falling(now);
    if (fpi_.TakeFlashError()) ResetCore();
    CheckContention();
}

void C2Chip::CheckContention() {
    const bool both = host_ >= 0 && drive_ >= 0;
    if (both && !contending_) ++stats_->contentions;
    contending_ = both;
}

void C2Chip::Falling(uint64_t now) {
    lowSince_ = now;
    drive_ = -1;
    switch (field_) {
        case Field::kAddrOut:
        case Field::kDataOut:
            if (!faults_.silent) drive_ = shift_ >> bit_ & 1;
            break;
        case Field::kWait:
            ready_ = !faults_.waitStuck && waitCount_ >= preset_.waitStrobes;
            if (!faults_.silent) drive_ = ready_ ? 1 : 0;
            break;
        default:
            break;
    }
}

void C2Chip::Rising(uint64_t now) {
    if (now - lowSince_ > kResetLowNs) {
        ++stats_->resets;
        if (field_ != Field::kStart) ++stats_->frameResets;
        return Reset();
    }
    ++stats_->strobes;
    Sample(C2d(), now);
}

// One strobe of the current field, with the C2D level it took.
void C2Chip::Sample(int bit, uint64_t now) {
    switch (field_) {
        case Field::kStart:
            field_ = Field::kIns;
            ins_ = bit_ = 0;
            return;
        case Field::kIns:
            ins_ |= bit << bit_;
            if (++bit_ < 2) return;
            bit_ = 0;
            shift_ = 0;
            if (ins_ == kAddrRead) {
                shift_ = fpi_.Status(now);
                field_ = Field::kAddrOut;
            } else {
                field_ = ins_ == kAddrWrite ? Field::kAddrIn : Field::kLength;
                bytesLeft_ = 0;
            }
            return;
        case Field::kLength:
            bytesLeft_ |= bit << bit_;
            if (++bit_ < 2) return;
            bit_ = 0;
            ++bytesLeft_;
            waitCount_ = 0;
            field_ = ins_ == kDataWrite ? Field::kDataIn : Field::kWait;
            return;
        case Field::kAddrIn:
            shift_ |= static_cast<uint8_t>(bit << bit_);
            if (++bit_ < 8) return;
            address_ = shift_;
            field_ = Field::kStop;
            return;
        case Field::kDataIn:
            shift_ |= static_cast<uint8_t>(bit << bit_);
            if (++bit_ < 8) return;
            WriteRegister(shift_, now);
            bit_ = 0;
            shift_ = 0;
            if (--bytesLeft_ == 0) field_ = Field::kWait;
            return;
        case Field::kWait:
            if (!ready_) {
                ++waitCount_;
                return;
            }
            if (ins_ == kDataWrite) {
                field_ = Field::kStop;
                return;
            }
            shift_ = ReadRegister(now);
            bit_ = 0;
            field_ = Field::kDataOut;
            return;
        case Field::kAddrOut:
        case Field::kDataOut:
            if (++bit_ < 8) return;
            bit_ = 0;
            if (field_ == Field::kDataOut && --bytesLeft_ > 0) {
                shift_ = ReadRegister(now);
                return;
            }
            field_ = Field::kStop;
            return;
        case Field::kStop:
            ++stats_->frames;
            field_ = Field::kStart;
            return;
    }
}

uint8_t C2Chip::ReadRegister(uint64_t now) {
    uint8_t value = plain_[address_];
    if (address_ == kDeviceId) value = preset_.deviceId;
    if (address_ == kRevisionId) value = preset_.revisionId;
    if (address_ == preset_.fpdat) value = fpi_.HostRead(now);
    return value;
}

void C2Chip::WriteRegister(uint8_t value, uint64_t now) {
    if (address_ == preset_.fpdat) {
        fpi_.HostWrite(value, now);
        return;
    }
    if (address_ == kFpctl) {
        const bool done = keyStage_ == 1 && value == 0x01;
        keyStage_ = value == 0x02 ? 1 : 0;
        if (done && !faults_.keyIgnored) fpi_.Start(now + preset_.fpiStartNs);
        return;
    }
    plain_[address_] = value;
    if (address_ == kMonitor) fpi_.SetSupplyMonitor(value & kMonitorOn);
}

}  // namespace sim::c2

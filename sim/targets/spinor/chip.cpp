#include "chip.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

namespace spinor {

namespace {

enum class Kind : uint8_t {
    kWriteEnable,
    kWriteDisable,
    kReadSr1,
    kReadSr2,
    kReadFlag,
    kWriteStatus,
    kRead,
    kProgram,
    kErase4K,
    kErase32K,
    kErase64K,
    kChipErase,
    kJedecId,
    kRems,
    kRes,
    kEnter4B,
    kExit4B,
    kBankWrite,
    kBankRead,
    kDybRead,
    kDybWrite,
    kOtpProgram,
    kOtpRead,
    kOtpErase,
    kEnterSecuredOtp,
    kExitSecuredOtp,
    kSecurityRead,
    kSecurityWrite,
    kProtectMode,
    kGlobalUnlock,
    kGlobalLock,
    kDeepPowerDown,
    kResetEnable,
    kReset,
    kClearStatus,
};

// kByMode: 3 bytes, or 4 while the chip is in 4-byte address mode.
enum class Addr : uint8_t { kNone, kByMode, kThree, kFour };

// The bytes after the address. A command that writes or erases on the rising chip select runs
// only when the chip select rises right after its last byte; with more or fewer it is dropped.
enum class Frame : uint8_t {
    kStream,  // reads: any number
    kData,    // page programs: one or more
    kBare,    // none
    kByte,    // exactly one
    kStatus,  // one up to the preset's status bytes
};

}  // namespace

struct Chip::Command {
    uint8_t opcode;
    Kind kind;
    Addr addr;
    uint8_t dummy;
    Frame frame;
};

namespace {

// clang-format off
constexpr Chip::Command kCommands[] = {
    {0x06, Kind::kWriteEnable, Addr::kNone, 0, Frame::kBare},
    {0x04, Kind::kWriteDisable, Addr::kNone, 0, Frame::kBare},
    {0x05, Kind::kReadSr1, Addr::kNone, 0, Frame::kStream},
    {0x35, Kind::kReadSr2, Addr::kNone, 0, Frame::kStream},
    {0x15, Kind::kReadSr2, Addr::kNone, 0, Frame::kStream},
    {0x70, Kind::kReadFlag, Addr::kNone, 0, Frame::kStream},
    {0x01, Kind::kWriteStatus, Addr::kNone, 0, Frame::kStatus},
    {0x03, Kind::kRead, Addr::kByMode, 0, Frame::kStream},
    {0x13, Kind::kRead, Addr::kFour, 0, Frame::kStream},
    {0x0B, Kind::kRead, Addr::kByMode, 1, Frame::kStream},
    {0x0C, Kind::kRead, Addr::kFour, 1, Frame::kStream},
    {0x02, Kind::kProgram, Addr::kByMode, 0, Frame::kData},
    {0x12, Kind::kProgram, Addr::kFour, 0, Frame::kData},
    {0x20, Kind::kErase4K, Addr::kByMode, 0, Frame::kBare},
    {0x21, Kind::kErase4K, Addr::kFour, 0, Frame::kBare},
    {0x52, Kind::kErase32K, Addr::kByMode, 0, Frame::kBare},
    {0x5C, Kind::kErase32K, Addr::kFour, 0, Frame::kBare},
    {0xD8, Kind::kErase64K, Addr::kByMode, 0, Frame::kBare},
    {0xDC, Kind::kErase64K, Addr::kFour, 0, Frame::kBare},
    {0xC7, Kind::kChipErase, Addr::kNone, 0, Frame::kBare},
    {0x60, Kind::kChipErase, Addr::kNone, 0, Frame::kBare},
    {0x9F, Kind::kJedecId, Addr::kNone, 0, Frame::kStream},
    {0x90, Kind::kRems, Addr::kThree, 0, Frame::kStream},
    {0xAB, Kind::kRes, Addr::kThree, 0, Frame::kStream},
    {0xB7, Kind::kEnter4B, Addr::kNone, 0, Frame::kBare},
    {0xE9, Kind::kExit4B, Addr::kNone, 0, Frame::kBare},
    {0x17, Kind::kBankWrite, Addr::kNone, 0, Frame::kByte},
    {0xC5, Kind::kBankWrite, Addr::kNone, 0, Frame::kByte},
    {0x16, Kind::kBankRead, Addr::kNone, 0, Frame::kStream},
    {0xC8, Kind::kBankRead, Addr::kNone, 0, Frame::kStream},
    {0xE0, Kind::kDybRead, Addr::kFour, 0, Frame::kStream},
    {0xE1, Kind::kDybWrite, Addr::kFour, 0, Frame::kByte},
    {0x42, Kind::kOtpProgram, Addr::kThree, 0, Frame::kData},
    {0x4B, Kind::kOtpRead, Addr::kThree, 1, Frame::kStream},
    {0x44, Kind::kOtpErase, Addr::kThree, 0, Frame::kBare},
    {0xB1, Kind::kEnterSecuredOtp, Addr::kNone, 0, Frame::kBare},
    {0xC1, Kind::kExitSecuredOtp, Addr::kNone, 0, Frame::kBare},
    {0x2B, Kind::kSecurityRead, Addr::kNone, 0, Frame::kStream},
    {0x2F, Kind::kSecurityWrite, Addr::kNone, 0, Frame::kBare},
    {0x68, Kind::kProtectMode, Addr::kNone, 0, Frame::kBare},
    {0x98, Kind::kGlobalUnlock, Addr::kNone, 0, Frame::kBare},
    {0x7E, Kind::kGlobalLock, Addr::kNone, 0, Frame::kBare},
    {0xB9, Kind::kDeepPowerDown, Addr::kNone, 0, Frame::kBare},
    {0x66, Kind::kResetEnable, Addr::kNone, 0, Frame::kBare},
    {0x99, Kind::kReset, Addr::kNone, 0, Frame::kBare},
    {0x30, Kind::kClearStatus, Addr::kNone, 0, Frame::kBare},
};
// clang-format on

bool Available(const Preset& p, const Chip::Command& c) {
    if (c.addr == Addr::kFour && c.kind != Kind::kDybRead && c.kind != Kind::kDybWrite &&
        !p.fourByteOpcodes) {
        return false;
    }
    switch (c.kind) {
        case Kind::kReadFlag:
            return p.flagStatus;
        case Kind::kEnter4B:
        case Kind::kExit4B:
            return p.fourByteMode;
        case Kind::kBankWrite:
        case Kind::kBankRead:
            return p.bankRegister;
        case Kind::kDybRead:
        case Kind::kDybWrite:
            return p.hybrid != Hybrid::kNone;
        case Kind::kOtpProgram:
        case Kind::kOtpRead:
            return p.secRegSize != 0;
        case Kind::kOtpErase:
            return p.secRegLocks != 0;
        case Kind::kEnterSecuredOtp:
        case Kind::kExitSecuredOtp:
        case Kind::kSecurityRead:
        case Kind::kSecurityWrite:
        case Kind::kProtectMode:
            return p.securedOtpSize != 0;
        case Kind::kGlobalUnlock:
        case Kind::kGlobalLock:
            return p.dyb == DybDefault::kProtected && p.hybrid == Hybrid::kNone;
        case Kind::kClearStatus:
            return p.failFlags;
        default:
            return true;
    }
}

// The write-enable rule a command falls under, 0 for none.
uint16_t WelRuleOf(Kind kind) {
    switch (kind) {
        case Kind::kProgram:
            return kWelProgram;
        case Kind::kErase4K:
        case Kind::kErase32K:
        case Kind::kErase64K:
        case Kind::kChipErase:
            return kWelErase;
        case Kind::kWriteStatus:
            return kWelStatus;
        case Kind::kDybWrite:
            return kWelDyb;
        case Kind::kOtpProgram:
        case Kind::kOtpErase:
            return kWelOtp;
        case Kind::kSecurityWrite:
        case Kind::kProtectMode:
            return kWelSecurity;
        case Kind::kBankWrite:
            return kWelBank;
        case Kind::kGlobalUnlock:
        case Kind::kGlobalLock:
            return kWelGlobal;
        default:
            return 0;
    }
}

bool StatusRead(Kind kind) {
    return kind == Kind::kReadSr1 || kind == Kind::kReadSr2 || kind == Kind::kReadFlag;
}

constexpr size_t kMaxData = 16;  // register writes carry a few bytes at most
constexpr uint8_t kSecuredOtpLocked = 0x02;
constexpr uint8_t kProgramError = 0x40, kEraseError = 0x20;  // P_ERR and E_ERR of SR1
constexpr uint32_t kSecRegBytes = 256;                       // one numbered security register

}  // namespace

Chip::Chip(const Preset& preset, std::span<uint8_t> array, NvRegisters& nv, Clock clock,
           Options options)
    : preset_(preset), array_(array), nv_(nv), clock_(std::move(clock)), options_(options) {
    if (nv_.magic != kNvMagic) {
        std::memset(&nv_, 0xFF, sizeof nv_);
        nv_.magic = kNvMagic;
        nv_.sr1 = preset_.sr1Default;
        nv_.sr2 = preset_.sr2Default;
        nv_.security = 0;
        nv_.pad = 0;
    }
    size_t units = preset_.size / kSector;
    if (preset_.hybrid != Hybrid::kNone) units += 2 * (kSector / kSubsector - 1);
    dyb_.assign(units, 0);
    pageBuffer_.assign(preset_.pageSize, 0xFF);
    pageTouched_.assign(preset_.pageSize, 0);
}

void Chip::PowerUp() {
    powered_ = true;
    selected_ = false;
    wel_ = fourByte_ = deepPowerDown_ = securedOtpMode_ = resetEnabled_ = false;
    bank_ = 0;
    busyUntil_ = 0;
    busyReads_ = 0;
    failed_ = 0;
    const DybDefault dyb = options_.dyb.value_or(preset_.dyb);
    std::fill(dyb_.begin(), dyb_.end(), dyb == DybDefault::kProtected ? 1 : 0);
}

void Chip::PowerDown() {
    powered_ = false;
    selected_ = false;
    cmd_ = nullptr;
}

bool Chip::Busy() const {
    return failed_ != 0 || busyReads_ > 0 || clock_() < busyUntil_;
}

uint8_t Chip::Status1() const {
    return static_cast<uint8_t>((nv_.sr1 & ~0x03) | failed_ | (wel_ ? 0x02 : 0) |
                                (Busy() ? 0x01 : 0));
}

void Chip::Select() {
    if (!powered_ || selected_) return;
    selected_ = true;
    cmd_ = nullptr;
    count_ = 0;
    address_ = 0;
    dataIndex_ = 0;
    opcode_ = 0;
    data_.clear();
    addressBytes_ = dummyBytes_ = -1;  // no opcode yet
}

void Chip::Begin(uint8_t opcode) {
    opcode_ = opcode;
    ++commands_;
    addressBytes_ = dummyBytes_ = 0;
    const auto* it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& c) { return c.opcode == opcode; });
    if (it == std::end(kCommands) || !Available(preset_, *it)) return;
    if (deepPowerDown_ && it->kind != Kind::kRes) return;
    // A chip held busy by a refused program or erase takes the clear-status command too.
    if (Busy() && !StatusRead(it->kind) && !(failed_ && it->kind == Kind::kClearStatus)) return;
    cmd_ = it;
    switch (it->addr) {
        case Addr::kNone:
            addressBytes_ = 0;
            break;
        case Addr::kByMode:
            addressBytes_ = fourByte_ ? 4 : 3;
            break;
        case Addr::kThree:
            addressBytes_ = 3;
            break;
        case Addr::kFour:
            addressBytes_ = 4;
            break;
    }
    dummyBytes_ = it->dummy;
    if (it->kind == Kind::kProgram || it->kind == Kind::kOtpProgram) {
        std::fill(pageTouched_.begin(), pageTouched_.end(), 0);
    }
}

uint8_t Chip::Transfer(uint8_t mosi) {
    if (!powered_ || !selected_) return 0xFF;
    if (addressBytes_ < 0) {
        Begin(mosi);
        return 0xFF;
    }
    if (!cmd_) return 0xFF;
    const uint32_t head = static_cast<uint32_t>(addressBytes_ + dummyBytes_);
    uint8_t out = 0xFF;
    if (count_ < static_cast<uint32_t>(addressBytes_)) {
        address_ = (address_ << 8) | mosi;
    } else if (count_ >= head) {
        out = ReadOut();
        if (cmd_->kind == Kind::kProgram || cmd_->kind == Kind::kOtpProgram) {
            const uint32_t offset = (address_ + dataIndex_) % preset_.pageSize;
            pageBuffer_[offset] = mosi;
            pageTouched_[offset] = 1;
        } else if (data_.size() < kMaxData) {
            data_.push_back(mosi);
        }
        ++dataIndex_;
    }
    ++count_;
    return out;
}

uint32_t Chip::FullAddress() const {
    if (addressBytes_ == 4) return address_;
    return (static_cast<uint32_t>(bank_) << 24) | (address_ & 0xFFFFFF);
}

uint8_t Chip::ArrayByte(uint32_t address) const {
    // Array sizes are powers of two: the address wraps at the top.
    return array_[address & (preset_.size - 1)];
}

uint8_t Chip::ReadOut() {
    const uint32_t i = dataIndex_;
    switch (cmd_->kind) {
        case Kind::kReadSr1:
            return StatusPolled(Status1());
        case Kind::kReadSr2:
            return nv_.sr2;
        case Kind::kReadFlag:
            return StatusPolled(Busy() ? 0x00 : 0x80);
        case Kind::kJedecId:
            return i < preset_.jedecLength ? preset_.jedec[i] : 0x00;
        case Kind::kRems:
            return ((address_ & 1) ^ (i & 1)) ? preset_.remsDevice : preset_.remsMaker;
        case Kind::kRes:
            return preset_.resId;
        case Kind::kBankRead:
            return bank_;
        case Kind::kSecurityRead:
            return nv_.security;
        case Kind::kDybRead:
            return dyb_[ProtectUnit(address_ % preset_.size)] ? 0x00 : 0xFF;
        case Kind::kOtpRead: {
            if (!preset_.secRegLocks) return nv_.secReg[(address_ + i) % preset_.secRegSize];
            const std::span<uint8_t> reg = SecurityRegister(address_);
            return reg.empty() ? 0xFF : reg[(address_ + i) % kSecRegBytes];
        }
        case Kind::kRead: {
            if (securedOtpMode_) {
                const std::span<uint8_t> otp = SecuredOtp();
                return otp[(address_ + i) % otp.size()];
            }
            const uint32_t start = FullAddress();
            if (addressBytes_ == 3 && preset_.past16M == Past16M::kWrapBank) {
                return ArrayByte((start & 0xFF000000u) | ((start + i) & 0xFFFFFFu));
            }
            return ArrayByte(start + i);
        }
        default:
            return 0xFF;
    }
}

bool Chip::WholeFrame() const {
    if (!cmd_ || count_ < static_cast<uint32_t>(addressBytes_)) return false;
    const uint32_t data = count_ - static_cast<uint32_t>(addressBytes_);
    switch (cmd_->frame) {
        case Frame::kStream:
            return true;
        case Frame::kData:
            return data >= 1;
        case Frame::kBare:
            return data == 0;
        case Frame::kByte:
            return data == 1;
        case Frame::kStatus:
            return data >= 1 && data <= preset_.statusBytes;
    }
    return false;
}

void Chip::Deselect() {
    if (!selected_) return;
    selected_ = false;
    if (WholeFrame()) Execute();
    cmd_ = nullptr;
}

void Chip::Refuse(uint8_t flag) {
    if (!preset_.failFlags) return;
    failed_ |= flag;
    wel_ = true;  // the latch is cleared only by an operation that ends well
}

void Chip::StartBusy(uint64_t ns, bool stuck) {
    busyUntil_ = stuck ? std::numeric_limits<uint64_t>::max() : clock_() + ns;
}

void Chip::Execute() {
    const Kind kind = cmd_->kind;
    const bool wasResetEnabled = resetEnabled_;
    resetEnabled_ = false;
    const uint16_t rule = WelRuleOf(kind);
    if (rule && (preset_.welRules & rule)) {
        if (!wel_) return;
        wel_ = false;
    }
    switch (kind) {
        case Kind::kWriteEnable:
            wel_ = true;
            break;
        case Kind::kWriteDisable:
            wel_ = false;
            break;
        case Kind::kWriteStatus:
            WriteStatus();
            break;
        case Kind::kProgram:
            Program(FullAddress());
            break;
        case Kind::kErase4K:
            EraseRange(FullAddress(), kSubsector);
            break;
        case Kind::kErase32K:
            EraseRange(FullAddress(), kSector / 2);
            break;
        case Kind::kErase64K:
            EraseRange(FullAddress(), kSector);
            break;
        case Kind::kChipErase:
            ChipErase();
            break;
        case Kind::kEnter4B:
            fourByte_ = true;
            break;
        case Kind::kExit4B:
            fourByte_ = false;
            break;
        case Kind::kBankWrite:
            if (!data_.empty()) bank_ = data_[0] & ((preset_.size - 1) >> 24);
            break;
        case Kind::kDybWrite:
            if (!data_.empty() && (data_[0] == 0x00 || data_[0] == 0xFF)) {
                dyb_[ProtectUnit(address_ % preset_.size)] = data_[0] == 0x00 ? 1 : 0;
            }
            break;
        case Kind::kOtpProgram:
            ProgramSecurity();
            break;
        case Kind::kOtpErase:
            EraseSecurity();
            break;
        case Kind::kEnterSecuredOtp:
            securedOtpMode_ = true;
            break;
        case Kind::kExitSecuredOtp:
            securedOtpMode_ = false;
            break;
        case Kind::kSecurityWrite:
            nv_.security |= kSecuredOtpLocked;
            break;
        case Kind::kProtectMode:
            nv_.security |= 0x80;
            break;
        case Kind::kGlobalUnlock:
            std::fill(dyb_.begin(), dyb_.end(), 0);
            break;
        case Kind::kGlobalLock:
            std::fill(dyb_.begin(), dyb_.end(), 1);
            break;
        case Kind::kDeepPowerDown:
            deepPowerDown_ = true;
            break;
        case Kind::kRes:
            deepPowerDown_ = false;
            break;
        case Kind::kResetEnable:
            resetEnabled_ = true;
            break;
        case Kind::kReset:
            if (wasResetEnabled) PowerUp();
            break;
        case Kind::kClearStatus:
            failed_ = 0;
            break;
        default:
            break;
    }
}

void Chip::WriteStatus() {
    nv_.sr1 =
        static_cast<uint8_t>((nv_.sr1 & ~preset_.sr1Writable) | (data_[0] & preset_.sr1Writable));
    if (data_.size() >= 2) {
        nv_.sr2 = static_cast<uint8_t>((nv_.sr2 & ~preset_.sr2Writable) |
                                       (data_[1] & preset_.sr2Writable) |
                                       (data_[1] & preset_.secRegLocks));
    } else {
        nv_.sr2 &= static_cast<uint8_t>(~preset_.sr2ClearedByOneByte);
    }
    StartBusy(preset_.statusWriteNs, false);
}

std::span<uint8_t> Chip::SecurityRegister(uint32_t address) const {
    const uint32_t n = (address >> 12) & 0xF;
    if (n == 0 || n * kSecRegBytes > preset_.secRegSize || (address & 0xF00) != 0) return {};
    return {nv_.secReg + (n - 1) * kSecRegBytes, kSecRegBytes};
}

bool Chip::SecurityLocked(uint32_t address) const {
    const uint32_t n = (address >> 12) & 0xF;
    const uint8_t locks = preset_.secRegLocks;
    // Lock bit n is the n-th set bit of the preset's lock mask.
    int seen = 0;
    for (int bit = 0; bit < 8; ++bit) {
        if (!(locks & (1 << bit))) continue;
        if (++seen == static_cast<int>(n)) return (nv_.sr2 & (1 << bit)) != 0;
    }
    return false;
}

void Chip::ProgramSecurity() {
    if (!WritePowered()) return;
    if (!preset_.secRegLocks) {
        ProgramPage({nv_.secReg, preset_.secRegSize}, address_);
    } else {
        const std::span<uint8_t> reg = SecurityRegister(address_);
        if (reg.empty() || SecurityLocked(address_)) return;
        ProgramPage(reg, address_ % kSecRegBytes);
    }
    StartBusy(preset_.pageProgramNs, false);
}

void Chip::EraseSecurity() {
    const std::span<uint8_t> reg = SecurityRegister(address_);
    if (!WritePowered() || reg.empty() || SecurityLocked(address_)) return;
    std::fill(reg.begin(), reg.end(), 0xFF);
    StartBusy(preset_.subsectorEraseNs, false);
}

bool Chip::WritePowered() const {
    // Without a probe (a chip on its own, off the board) supply 0 counts as on.
    return !preset_.programNeedsVpp || !options_.vpp || options_.vpp();
}

uint8_t Chip::StatusPolled(uint8_t value) {
    if (busyReads_ > 0) --busyReads_;
    return value;
}

void Chip::StartErase(uint64_t ns) {
    if (options_.eraseReads > 0) {
        busyReads_ = options_.eraseReads;
        return;
    }
    StartBusy(options_.eraseNs ? options_.eraseNs : ns, options_.stuckAfterErase);
}

void Chip::Program(uint32_t address) {
    if (!WritePowered()) return;
    if (securedOtpMode_) {
        if (nv_.security & kSecuredOtpLocked) return;
        ProgramPage(SecuredOtp(), address);
    } else {
        if (Protected(address)) return Refuse(kProgramError);
        ProgramPage(array_, address);
    }
    StartBusy(preset_.pageProgramNs, options_.stuckAfterProgram);
}

// The page buffer's bytes into the page of memory that address falls in (wrapping inside a
// memory smaller than a page): programming only clears bits.
void Chip::ProgramPage(std::span<uint8_t> memory, uint32_t address) {
    const uint32_t page = preset_.pageSize;
    size_t at = (address & ~(page - 1u)) % memory.size();
    for (uint32_t off = 0; off < page; ++off) {
        if (pageTouched_[off]) memory[at] &= pageBuffer_[off];
        if (++at == memory.size()) at = 0;
    }
}

void Chip::EraseRange(uint32_t address, uint32_t size) {
    if (securedOtpMode_ || !WritePowered()) return;
    const uint32_t base = (address % preset_.size) & ~(size - 1);
    // On a hybrid chip a 4-KiB erase exists only in the split sectors; elsewhere it is not run.
    if (size == kSubsector && preset_.hybrid != Hybrid::kNone && !InSplitSectors(base)) return;
    for (uint32_t a = base; a < base + size; a += kSubsector) {
        if (Protected(a)) return Refuse(kEraseError);
    }
    std::fill_n(array_.begin() + base, size, 0xFF);
    StartErase(size <= kSubsector ? preset_.subsectorEraseNs : preset_.sectorEraseNs);
}

void Chip::ChipErase() {
    if (securedOtpMode_ || !WritePowered()) return;
    if (preset_.hybrid != Hybrid::kNone) {
        // Not run while BP bits are set; sectors with their DYB bit set are passed over. No
        // error flag either way.
        if ((nv_.sr1 & preset_.bpMask) != 0) return;
        for (uint32_t a = 0; a < preset_.size; a += kSubsector) {
            if (!dyb_[ProtectUnit(a)]) std::fill_n(array_.begin() + a, kSubsector, 0xFF);
        }
    } else {
        // Refused as a whole while any part of the array is protected.
        if (AnyProtected()) return;
        std::fill(array_.begin(), array_.end(), 0xFF);
    }
    StartErase(preset_.chipEraseNs);
}

bool Chip::AnyProtected() const {
    if ((nv_.sr1 & preset_.bpMask) != 0) return true;
    return std::any_of(dyb_.begin(), dyb_.end(), [](uint8_t b) { return b != 0; });
}

bool Chip::InSplitSectors(uint32_t address) const {
    constexpr uint32_t kSplit = 2 * kSector;
    switch (preset_.hybrid) {
        case Hybrid::kBottom:
            return address < kSplit;
        case Hybrid::kTop:
            return address >= preset_.size - kSplit;
        case Hybrid::kNone:
            break;
    }
    return false;
}

size_t Chip::ProtectUnit(uint32_t address) const {
    constexpr uint32_t kSplit = 2 * kSector;
    constexpr uint32_t kPerSector = kSector / kSubsector;
    switch (preset_.hybrid) {
        case Hybrid::kBottom:
            if (address < kSplit) return address / kSubsector;
            return 2 * kPerSector + (address - kSplit) / kSector;
        case Hybrid::kTop: {
            const uint32_t top = preset_.size - kSplit;
            if (address >= top) return top / kSector + (address - top) / kSubsector;
            return address / kSector;
        }
        case Hybrid::kNone:
            break;
    }
    return address / kSector;
}

bool Chip::BpProtected(uint32_t address) const {
    if (!preset_.bpMask) return false;
    const int shift = std::countr_zero(preset_.bpMask);
    const uint32_t top = preset_.bpMask >> shift;
    const uint32_t bp = (nv_.sr1 & preset_.bpMask) >> shift;
    if (bp == 0) return false;
    if (bp == top) return true;
    // Each BP step doubles the protected part: top - 1 protects half the array.
    const uint32_t steps = top - bp;
    uint64_t portion = steps < 32 ? static_cast<uint64_t>(preset_.size) >> steps : 0;
    portion = std::max<uint64_t>(portion, kSector);
    const bool bottom = (preset_.tbSr1 && (nv_.sr1 & preset_.tbSr1)) ||
                        (preset_.tbSr2 && (nv_.sr2 & preset_.tbSr2));
    return bottom ? address < portion : address >= preset_.size - portion;
}

bool Chip::Protected(uint32_t address) const {
    address %= preset_.size;
    return BpProtected(address) || dyb_[ProtectUnit(address)] != 0;
}

}  // namespace spinor

#include "chip.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace dataflash {

namespace {

enum class Kind : uint8_t {
    kStatus,
    kId,
    kArrayRead,
    kPageRead,
    kBufferRead,
    kBufferWrite,
    kBufferToPage,
    kBufferToPageErase,
    kPageThroughBuffer,
    kPageErase,
    kBlockErase,
    kSectorErase,
    kPageToBuffer,
    kCompare,
    kRewrite,
    kProtectionRead,
    kLockdownRead,
    kSecurityProgram,
    kSecurityRead,
    kDeepPowerDown,
    kResume,
    kSequence,  // a four-byte opcode, known once its fourth byte is in
    kProtectOn,
    kProtectOff,
    kProtectionErase,
    kProtectionProgram,
    kLockdown,
    kChipErase,
};

}  // namespace

// head: the bytes before the data (opcode or opcode sequence, address, dummy bytes).
struct Chip::Command {
    uint8_t opcode;
    Kind kind;
    uint8_t head;
    int8_t buffer;  // 0 or 1 for the buffer commands
};

namespace {

// clang-format off
constexpr Chip::Command kCommands[] = {
    {0xD7, Kind::kStatus, 1, -1},            {0x9F, Kind::kId, 1, -1},
    {0x03, Kind::kArrayRead, 4, -1},         {0x0B, Kind::kArrayRead, 5, -1},
    {0xE8, Kind::kArrayRead, 8, -1},         {0xD2, Kind::kPageRead, 8, -1},
    {0xD4, Kind::kBufferRead, 5, 0},         {0xD6, Kind::kBufferRead, 5, 1},
    {0xD1, Kind::kBufferRead, 4, 0},         {0xD3, Kind::kBufferRead, 4, 1},
    {0x84, Kind::kBufferWrite, 4, 0},        {0x87, Kind::kBufferWrite, 4, 1},
    {0x88, Kind::kBufferToPage, 4, 0},       {0x89, Kind::kBufferToPage, 4, 1},
    {0x83, Kind::kBufferToPageErase, 4, 0},  {0x86, Kind::kBufferToPageErase, 4, 1},
    {0x82, Kind::kPageThroughBuffer, 4, 0},  {0x85, Kind::kPageThroughBuffer, 4, 1},
    {0x81, Kind::kPageErase, 4, -1},         {0x50, Kind::kBlockErase, 4, -1},
    {0x7C, Kind::kSectorErase, 4, -1},
    {0x53, Kind::kPageToBuffer, 4, 0},       {0x55, Kind::kPageToBuffer, 4, 1},
    {0x60, Kind::kCompare, 4, 0},            {0x61, Kind::kCompare, 4, 1},
    {0x58, Kind::kRewrite, 4, 0},            {0x59, Kind::kRewrite, 4, 1},
    {0x32, Kind::kProtectionRead, 4, -1},    {0x35, Kind::kLockdownRead, 4, -1},
    {0x9B, Kind::kSecurityProgram, 4, -1},   {0x77, Kind::kSecurityRead, 4, -1},
    {0xB9, Kind::kDeepPowerDown, 1, -1},     {0xAB, Kind::kResume, 1, -1},
    {0x3D, Kind::kSequence, 4, -1},          {0xC7, Kind::kSequence, 4, -1},
};
// clang-format on

struct Sequence {
    uint8_t bytes[4];
    Chip::Command command;
};
constexpr Sequence kSequences[] = {
    {{0x3D, 0x2A, 0x7F, 0xA9}, {0x3D, Kind::kProtectOn, 4, -1}},
    {{0x3D, 0x2A, 0x7F, 0x9A}, {0x3D, Kind::kProtectOff, 4, -1}},
    {{0x3D, 0x2A, 0x7F, 0xCF}, {0x3D, Kind::kProtectionErase, 4, -1}},
    {{0x3D, 0x2A, 0x7F, 0xFC}, {0x3D, Kind::kProtectionProgram, 4, -1}},
    {{0x3D, 0x2A, 0x7F, 0x30}, {0x3D, Kind::kLockdown, 7, -1}},
    {{0xC7, 0x94, 0x80, 0x9A}, {0xC7, Kind::kChipErase, 4, -1}},
};

bool IsBufferAccess(Kind kind) {
    return kind == Kind::kBufferRead || kind == Kind::kBufferWrite;
}
bool IsProgram(Kind kind) {
    return kind == Kind::kBufferToPage || kind == Kind::kBufferToPageErase ||
           kind == Kind::kPageThroughBuffer || kind == Kind::kRewrite;
}
bool IsErase(Kind kind) {
    return kind == Kind::kPageErase || kind == Kind::kBlockErase || kind == Kind::kSectorErase ||
           kind == Kind::kChipErase;
}

// The factory part of the security register: a device's own 64 bytes.
void FactoryBytes(std::span<uint8_t> out) {
    for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(0x5A ^ (i * 29 + 3));
}

}  // namespace

Chip::Chip(const Preset& preset, std::span<uint8_t> array, NvRegisters& nv, Counters& counters,
           Clock clock, Options options)
    : preset_(preset),
      array_(array),
      nv_(nv),
      counters_(counters),
      clock_(std::move(clock)),
      options_(options) {
    if (nv_.magic != kNvMagic) {
        std::memset(&nv_, 0, sizeof nv_);
        nv_.magic = kNvMagic;  // protection and lockdown registers as shipped: all 0x00
        std::fill_n(nv_.security, kSecurityUserBytes, 0xFF);
        FactoryBytes({nv_.security + kSecurityUserBytes, kSecurityBytes - kSecurityUserBytes});
    }
    data_.reserve(kSecurityUserBytes);
}

void Chip::PowerUp() {
    powered_ = true;
    selected_ = false;
    softProtect_ = deepPowerDown_ = compareDiffers_ = false;
    busyUntil_ = 0;
    busyBuffer_ = -1;
    for (auto& b : buffers_) b.fill(0xFF);
    ++counters_.powerUps;
}

void Chip::PowerDown() {
    powered_ = false;
    selected_ = false;
    cmd_ = nullptr;
}

bool Chip::Busy() const {
    return clock_() < busyUntil_;
}

uint8_t Chip::Status() const {
    return static_cast<uint8_t>((Busy() ? 0x00 : 0x80) | (compareDiffers_ ? 0x40 : 0x00) |
                                (preset_.densityCode << 2) | (ProtectionEnabled() ? 0x02 : 0x00) |
                                (options_.pageSize256 ? 0x01 : 0x00));
}

void Chip::Select() {
    if (!powered_ || selected_) return;
    selected_ = true;
    cmd_ = nullptr;
    ignored_ = false;
    count_ = 0;
    cursor_ = 0;
    head_.fill(0);
    data_.clear();
}

void Chip::Begin(uint8_t opcode) {
    const auto* it = std::find_if(std::begin(kCommands), std::end(kCommands),
                                  [&](const Command& c) { return c.opcode == opcode; });
    if (it == std::end(kCommands)) {
        ignored_ = true;
        return;
    }
    cmd_ = it;
    if (deepPowerDown_ && it->kind != Kind::kResume) {
        ignored_ = true;
        return;
    }
    const bool otherBuffer = IsBufferAccess(it->kind) && it->buffer != busyBuffer_;
    if (Busy() && it->kind != Kind::kStatus && !otherBuffer && it->kind != Kind::kSequence) {
        ignored_ = true;
        ++counters_.ignoredBusy;
    }
}

// The fourth byte of a four-byte opcode is in: which command it is.
void Chip::Resolve() {
    const auto* it = std::find_if(std::begin(kSequences), std::end(kSequences), [&](auto& s) {
        return std::equal(std::begin(s.bytes), std::end(s.bytes), head_.begin());
    });
    if (it == std::end(kSequences)) {
        ignored_ = true;
        return;
    }
    cmd_ = &it->command;
    if (Busy()) {
        ignored_ = true;
        ++counters_.ignoredBusy;
    }
}

uint8_t Chip::Transfer(uint8_t mosi) {
    if (!powered_ || !selected_) return 0xFF;
    ++counters_.bytes;
    const uint32_t i = count_++;
    if (i < head_.size()) head_[i] = mosi;
    if (i == 0) {
        Begin(mosi);
        return 0xFF;
    }
    if (!cmd_ || ignored_) return 0xFF;
    if (cmd_->kind == Kind::kSequence) {
        if (i == 3) Resolve();
        return 0xFF;
    }
    if (i < cmd_->head) return 0xFF;
    const uint8_t out = ReadOut();
    Sink(mosi);
    ++cursor_;
    return out;
}

// The address bytes after the opcode (after the four-byte opcode of a lockdown).
uint32_t Chip::Page() const {
    const size_t at = cmd_->kind == Kind::kLockdown ? 4 : 1;
    const uint32_t address = head_[at] << 16 | head_[at + 1] << 8 | head_[at + 2];
    return (options_.pageSize256 ? address >> 8 : address >> 9) & (preset_.pages - 1);
}

uint32_t Chip::ByteInPage() const {
    const uint32_t field = (head_[2] << 8 | head_[3]) & (options_.pageSize256 ? 0xFF : 0x1FF);
    return field % PageSize();
}

uint8_t Chip::ReadOut() {
    const uint32_t size = PageSize();
    switch (cmd_->kind) {
        case Kind::kStatus:
            return Status();
        case Kind::kId:
            return cursor_ < preset_.jedec.size() ? preset_.jedec[cursor_] : 0x00;
        case Kind::kArrayRead: {
            // On through the pages, and round from the last one to the first.
            const uint64_t at = uint64_t{Page()} * size + ByteInPage() + cursor_;
            return Cell(static_cast<uint32_t>(at / size), static_cast<uint32_t>(at % size));
        }
        case Kind::kPageRead:
            return Cell(Page(), (ByteInPage() + cursor_) % size);
        case Kind::kBufferRead:
            return buffers_[cmd_->buffer][(ByteInPage() + cursor_) % size];
        case Kind::kProtectionRead:
            return cursor_ < SectorCount(preset_) ? nv_.protection[cursor_] : 0xFF;
        case Kind::kLockdownRead:
            return cursor_ < SectorCount(preset_) ? nv_.lockdown[cursor_] : 0xFF;
        case Kind::kSecurityRead:
            return cursor_ < kSecurityBytes ? nv_.security[cursor_] : 0xFF;
        default:
            return 0xFF;
    }
}

void Chip::Sink(uint8_t mosi) {
    switch (cmd_->kind) {
        case Kind::kBufferWrite:
        case Kind::kPageThroughBuffer:
            // The buffer's counter wraps at the page size.
            buffers_[cmd_->buffer][(ByteInPage() + cursor_) % PageSize()] = mosi;
            break;
        case Kind::kProtectionProgram:
            // More bytes than sectors wrap round to the register's first byte.
            if (data_.size() < SectorCount(preset_)) data_.resize(SectorCount(preset_), 0xFF);
            data_[cursor_ % SectorCount(preset_)] = mosi;
            break;
        case Kind::kSecurityProgram:
            if (data_.size() < kSecurityUserBytes) data_.push_back(mosi);
            break;
        default:
            break;
    }
}

void Chip::Deselect() {
    if (!selected_) return;
    selected_ = false;
    ++counters_.frames;
    if (cmd_ && !ignored_ && cmd_->kind == Kind::kStatus) ++counters_.statusFrames;
    if (cmd_ && !ignored_ && count_ >= cmd_->head) Execute();
    cmd_ = nullptr;
    counters_.lastFrameNs = clock_();
}

void Chip::StartBusy(uint64_t ns, bool stuck) {
    busyUntil_ = stuck ? std::numeric_limits<uint64_t>::max() : clock_() + ns;
}

bool Chip::SectorByteSet(const uint8_t* reg, uint32_t page) const {
    const uint32_t sector = SectorOf(page);
    if (sector != 0) return reg[sector] == 0xFF;
    return page < kSector0aPages ? (reg[0] & 0xC0) == 0xC0 : (reg[0] & 0x30) == 0x30;
}

bool Chip::Refused(uint32_t page) const {
    return SectorByteSet(nv_.lockdown, page) ||
           (ProtectionEnabled() && SectorByteSet(nv_.protection, page));
}

// A protected or locked sector refuses without a word: no busy time, nothing changes.
bool Chip::WritePage(uint32_t page, int buffer, bool erase) {
    if (Refused(page)) {
        ++counters_.refused;
        return false;
    }
    for (uint32_t i = 0; i < PageSize(); ++i) {
        uint8_t& cell = Cell(page, i);
        cell = erase ? buffers_[buffer][i] : static_cast<uint8_t>(cell & buffers_[buffer][i]);
    }
    ++(erase ? counters_.pageErasePrograms : counters_.pagePrograms);
    busyBuffer_ = buffer;
    return true;
}

bool Chip::ErasePages(uint32_t first, uint32_t count) {
    bool any = false;
    for (uint32_t page = first; page < first + count; ++page) {
        if (Refused(page)) {
            ++counters_.refused;
            continue;
        }
        std::fill_n(&Cell(page, 0), kPageBytes, 0xFF);
        any = true;
    }
    busyBuffer_ = -1;
    return any;
}

void Chip::LockDown(uint32_t page) {
    const uint32_t sector = SectorOf(page);
    if (sector != 0)
        nv_.lockdown[sector] = 0xFF;
    else
        nv_.lockdown[0] |= page < kSector0aPages ? 0xC0 : 0x30;
}

void Chip::Execute() {
    const Kind kind = cmd_->kind;
    const bool stuck = (IsProgram(kind) && options_.stuckAfterProgram) ||
                       (IsErase(kind) && options_.stuckAfterErase);
    const uint32_t page = Page();
    switch (kind) {
        case Kind::kBufferToPage:
            if (WritePage(page, cmd_->buffer, false)) StartBusy(preset_.pageProgramNs, stuck);
            break;
        case Kind::kBufferToPageErase:
        case Kind::kPageThroughBuffer:
            if (WritePage(page, cmd_->buffer, true)) StartBusy(preset_.pageEraseProgramNs, stuck);
            break;
        case Kind::kRewrite:
            if (!Refused(page)) StartBusy(preset_.pageEraseProgramNs, stuck);
            break;
        case Kind::kPageErase:
            ++counters_.pageErases;
            if (ErasePages(page, 1)) StartBusy(preset_.pageEraseNs, stuck);
            break;
        case Kind::kBlockErase:
            ++counters_.blockErases;
            if (ErasePages(page & ~(kBlockPages - 1), kBlockPages))
                StartBusy(preset_.blockEraseNs, stuck);
            break;
        case Kind::kSectorErase: {
            const uint32_t sector = SectorOf(page);
            const uint32_t first = sector != 0             ? sector * kSectorPages
                                   : page < kSector0aPages ? 0
                                                           : kSector0aPages;
            const uint32_t count = sector != 0  ? kSectorPages
                                   : first == 0 ? kSector0aPages
                                                : kSectorPages - kSector0aPages;
            if (ErasePages(first, count)) StartBusy(preset_.sectorEraseNs, stuck);
            break;
        }
        case Kind::kChipErase:
            if (ErasePages(0, preset_.pages)) StartBusy(preset_.chipEraseNs, stuck);
            break;
        case Kind::kPageToBuffer:
            std::copy_n(&Cell(page, 0), kPageBytes, buffers_[cmd_->buffer].begin());
            busyBuffer_ = cmd_->buffer;
            StartBusy(preset_.transferNs, false);
            break;
        case Kind::kCompare:
            compareDiffers_ =
                !std::equal(buffers_[cmd_->buffer].begin(),
                            buffers_[cmd_->buffer].begin() + PageSize(), &Cell(page, 0));
            busyBuffer_ = cmd_->buffer;
            StartBusy(preset_.transferNs, false);
            break;
        case Kind::kProtectOn:
            softProtect_ = true;
            break;
        case Kind::kProtectOff:
            softProtect_ = false;
            break;
        case Kind::kProtectionErase:
            std::fill(std::begin(nv_.protection), std::end(nv_.protection), 0xFF);
            StartBusy(preset_.pageEraseNs, false);
            break;
        case Kind::kProtectionProgram:
            // A non-volatile register that is erased first: a program only clears bits.
            for (size_t s = 0; s < data_.size(); ++s) nv_.protection[s] &= data_[s];
            StartBusy(preset_.pageProgramNs, false);
            break;
        case Kind::kLockdown:
            LockDown(page);
            StartBusy(preset_.pageProgramNs, false);
            break;
        case Kind::kSecurityProgram:
            // One-time: a second program of the user bytes is not taken.
            if (nv_.securityProgrammed) break;
            std::copy(data_.begin(), data_.end(), nv_.security);
            nv_.securityProgrammed = 1;
            StartBusy(preset_.pageProgramNs, false);
            break;
        case Kind::kDeepPowerDown:
            deepPowerDown_ = true;
            break;
        case Kind::kResume:
            deepPowerDown_ = false;
            break;
        default:
            break;
    }
}

}  // namespace dataflash

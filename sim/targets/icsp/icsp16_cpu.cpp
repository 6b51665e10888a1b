/*
 * Executes SIX words one at a time against a small register file and the shared Nvm. Six first
 * settles cycles still owed by the previous instruction, then Execute decodes the word. Operands
 * pass through Indirect, Load, Store and Put down to the byte functions, which map data addresses
 * to registers. Table instructions join TBLPAG and a pointer into a program address for the Nvm.
 * The W registers written by one instruction are kept for the next, whose pointer use may then
 * cost an extra cycle.
 */
#include "icsp16_cpu.h"

#include <cstdio>

namespace sim::icsp16 {
namespace {

constexpr uint16_t kWFileEnd = 0x20;

// The digits argument is a minimum width, so larger values are not cut. A full 32-bit value needs
// 11 characters with prefix and terminator, which fits at widths up to 8.
std::string Hex(uint32_t v, int digits = 6) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, v);
    return text;
}

struct TableFields {
    bool high, byte;
    int dstMode, dst, srcMode, src;
};

// For example, 0xBA0BB6 gives a low word access with source mode 3 on W6 and destination mode 1 on
// W7: [W6++] to [W7].
TableFields Fields(uint32_t word) {
    return {(word >> 15 & 1) != 0,
            (word >> 14 & 1) != 0,
            static_cast<int>(word >> 11 & 7),
            static_cast<int>(word >> 7 & 15),
            static_cast<int>(word >> 4 & 7),
            static_cast<int>(word & 15)};
}

}  // namespace

Cpu::Cpu(const Preset& preset, Nvm& nvm, Icsp16Stats& stats, Report report)
    : preset_(preset), nvm_(nvm), stats_(stats), report_(std::move(report)) {}

void Cpu::Reset() {
    w_.fill(0);
    tblpag_ = 0;
    visi_ = 0;
    nopsOwed_ = 0;
    secondWord_ = false;
    writtenW_ = 0;
}

// Clearing bit 0 lets either byte of a register match. The caller gets a pointer into the Nvm and
// so reads or merges the byte in place. A zero nvmadr means the profile has no such registers.
uint16_t* Cpu::AddressRegister(uint16_t a) {
    const Profile& p = *preset_.profile;
    if (p.nvmadr == 0) return nullptr;
    if ((a & ~1) == p.nvmadr) return &nvm_.AddressRegister(false);
    if ((a & ~1) == p.nvmadru) return &nvm_.AddressRegister(true);
    return nullptr;
}

bool Cpu::Violation(const std::string& what) {
    ++stats_.violations;
    if (report_) report_(what);
    // The constant false lets callers report and fail in one return statement.
    return false;
}

bool Cpu::Six(uint32_t word, uint64_t ns) {
    ++stats_.six;
    if (secondWord_) {  // GOTO's target bits 22..16; the rest of the word is not decoded
        // Clearing writtenW_ here and in the NOP branch ends the stall condition, since a W write
        // is then no longer in the word just before.
        secondWord_ = false;
        writtenW_ = 0;
        return true;
    }
    if (nopsOwed_ > 0) {
        // The cycle counts as used even when the word is not a NOP; that word is reported and
        // dropped. Any word with a zero top byte passes as a NOP.
        --nopsOwed_;
        writtenW_ = 0;
        if (word >> 16 != 0) {
            return Violation("SIX " + Hex(word) + " while the instruction before still executes");
        }
        return true;
    }
    // Two masks are needed because Stalls must see the previous instruction's writes while this
    // one collects its own. After a MOV to W6, writtenW_ is 0x40, and a table read through [W6]
    // owes two NOPs instead of one.
    writing_ = 0;
    const bool ok = Execute(word, ns);
    writtenW_ = writing_;
    return ok;
}

bool Cpu::Execute(uint32_t word, uint64_t ns) {
    const uint32_t op = word >> 16;
    if (op == 0x00) return true;          // NOP
    if (op == 0x04 && (word & 1) == 0) {  // GOTO
        secondWord_ = true;
        return true;
    }
    // 0x212346 loads 0x1234 into W6: the shift drops the register field and the cast drops the
    // opcode.
    if (word >> 20 == 0x2) {  // MOV #lit16, Wd
        const int d = static_cast<int>(word & 15);
        w_[d] = static_cast<uint16_t>(word >> 4);
        writing_ |= 1u << d;
        return true;
    }
    if (word >> 19 == 0x10 || word >> 19 == 0x11) {  // MOV f, Wd / MOV Ws, f
        // The field holds a word number in 15 bits, doubled to a byte address. 0x883B00 holds
        // 0x3B0, so W0 is stored at 0x760.
        const auto f = static_cast<uint16_t>((word >> 4 & 0x7FFF) << 1);
        const int reg = static_cast<int>(word & 15);
        if (word >> 19 == 0x11) return Store(f, 2, w_[reg], ns);
        const auto v = Load(f, 2, ns);
        if (!v) return false;
        w_[reg] = *v;
        writing_ |= 1u << reg;
        return true;
    }
    // 0xA8E761 sets bit 7 of byte 0x761, which is bit 15 of the word at 0x760.
    if (op == 0xA8) {  // BSET.B f, #bit (the word form is this on the byte holding the bit)
        const auto f = static_cast<uint16_t>(word & 0x1FFF);
        const auto v = LoadByte(f, ns);
        return v && StoreByte(f, static_cast<uint8_t>(*v | 1u << (word >> 13 & 7)), ns);
    }
    if (op == 0xEB && (word & 0x807F) == 0) {  // CLR{.B} Wd
        const TableFields f = Fields(word);
        // CLR needs no second cycle of its own, unlike the table instructions, so it owes a NOP
        // only for a pointer just written.
        if (Stalls(f.dstMode, f.dst)) nopsOwed_ = 1;
        return Put(f.dstMode, f.dst, f.byte ? 1 : 2, 0, ns);
    }
    if (op == 0xBA) return TableRead(word, ns);
    if (op == 0xBB) return TableWrite(word, ns);
    return Violation("unknown instruction " + Hex(word));
}

// Steps the register by the operand width, modulo 65536. Modes 2 and 3 return the value from
// before the step by undoing it: W at 0x10 with mode 3 and width 2 becomes 0x12 and yields 0x10.
// The step stays even if the access is refused afterwards.
std::optional<uint16_t> Cpu::Indirect(int mode, int reg, int width) {
    uint16_t& w = w_[reg];
    switch (mode) {
        case 1:
            return w;
        case 2:
            w = static_cast<uint16_t>(w - width);
            return static_cast<uint16_t>(w + width);
        case 3:
            w = static_cast<uint16_t>(w + width);
            return static_cast<uint16_t>(w - width);
        case 4:
            w = static_cast<uint16_t>(w - width);
            return w;
        case 5:
            w = static_cast<uint16_t>(w + width);
            return w;
        default:
            Violation("addressing mode " + std::to_string(mode) + " of W" + std::to_string(reg));
            return std::nullopt;
    }
}

std::optional<uint8_t> Cpu::LoadByte(uint16_t a, uint64_t ns) {
    // The register file is little-endian: address 0x0D is the high byte of W6.
    if (a < kWFileEnd) return static_cast<uint8_t>(w_[a / 2] >> (8 * (a & 1)));
    if (a == preset_.tblpag) return tblpag_;
    if (a == preset_.tblpag + 1) return 0;
    const Profile& p = *preset_.profile;
    if (a == p.visi || a == p.visi + 1) return static_cast<uint8_t>(visi_ >> (8 * (a - p.visi)));
    if (a == p.nvmcon || a == p.nvmcon + 1) {
        return static_cast<uint8_t>(nvm_.ReadNvmcon(ns) >> (8 * (a - p.nvmcon)));
    }
    if (uint16_t* reg = AddressRegister(a)) return static_cast<uint8_t>(*reg >> (8 * (a & 1)));
    if (p.nvmkey != 0 && (a == p.nvmkey || a == p.nvmkey + 1)) return 0;  // write-only
    Violation("read of data address " + Hex(a, 4) + ", nothing is there");
    return std::nullopt;
}

bool Cpu::StoreByte(uint16_t a, uint8_t v, uint64_t ns) {
    // Replaces one byte of a word and keeps the other: 0xAB written to the high byte of 0x1234
    // gives 0xAB34. The base must be the even address of the register.
    const auto merge = [a, v](uint16_t old, uint16_t base) {
        const int shift = 8 * (a - base);
        return static_cast<uint16_t>((old & ~(0xFF << shift)) | v << shift);
    };
    const Profile& p = *preset_.profile;
    if (a < kWFileEnd) {
        w_[a / 2] = merge(w_[a / 2], a & ~1);
        // A W register written through its data address counts for the stall rule just like a
        // direct destination.
        writing_ |= 1u << (a / 2);
    } else if (a == preset_.tblpag) {
        tblpag_ = v;
    } else if (a == preset_.tblpag + 1) {
        // unimplemented high byte
    } else if (a == p.visi || a == p.visi + 1) {
        visi_ = merge(visi_, p.visi);
    } else if (a == p.nvmcon || a == p.nvmcon + 1) {
        // WR, bit 15, is masked out of the old value, so that a write to the low byte during an
        // operation does not pass WR on as newly set. A write to the high byte brings its own bit
        // 15.
        nvm_.WriteNvmcon(merge(nvm_.ReadNvmcon(ns) & 0x7FFF, p.nvmcon), ns);
    } else if (uint16_t* reg = AddressRegister(a)) {
        *reg = merge(*reg, a & ~1);
    } else if (p.nvmkey != 0 && a == p.nvmkey) {
        nvm_.WriteNvmkey(v);
    } else if (p.nvmkey != 0 && a == p.nvmkey + 1) {
        // unimplemented high byte
    } else {
        return Violation("write of data address " + Hex(a, 4) + ", nothing is there");
    }
    return true;
}

std::optional<uint16_t> Cpu::Load(uint16_t a, int width, uint64_t ns) {
    if (width == 1) return LoadByte(a, ns);
    if (a & 1) {
        Violation("word read at odd data address " + Hex(a, 4));
        return std::nullopt;
    }
    const auto lo = LoadByte(a, ns);
    // The high byte is read only if the low one succeeded, so a bad address is reported once.
    const auto hi = lo ? LoadByte(a + 1, ns) : std::nullopt;
    if (!hi) return std::nullopt;
    return static_cast<uint16_t>(*lo | *hi << 8);
}

bool Cpu::Store(uint16_t a, int width, uint16_t v, uint64_t ns) {
    if (width == 1) return StoreByte(a, static_cast<uint8_t>(v), ns);
    if (a & 1) return Violation("word write at odd data address " + Hex(a, 4));
    if (a == preset_.profile->nvmcon) {  // one write: WR starts the operation the word names
        nvm_.WriteNvmcon(v, ns);
        return true;
    }
    if (preset_.profile->nvmkey != 0 && a == preset_.profile->nvmkey) {
        nvm_.WriteNvmkey(static_cast<uint8_t>(v));
        return true;
    }
    // Other registers take a word as two byte writes, low first; a failed first write skips the
    // second.
    return StoreByte(a, static_cast<uint8_t>(v), ns) &&
           StoreByte(a + 1, static_cast<uint8_t>(v >> 8), ns);
}

bool Cpu::Put(int mode, int reg, int width, uint16_t v, uint64_t ns) {
    if (mode == 0) {
        // A byte result leaves the upper half of W alone: 0x56 into 0x1234 gives 0x1256.
        w_[reg] = width == 1 ? static_cast<uint16_t>((w_[reg] & 0xFF00) | (v & 0xFF)) : v;
        writing_ |= 1u << reg;
        return true;
    }
    const auto a = Indirect(mode, reg, width);
    return a && Store(*a, width, v, ns);
}

bool Cpu::TableRead(uint32_t word, uint64_t ns) {
    const TableFields f = Fields(word);
    const int width = f.byte ? 1 : 2;
    // Set before the operand checks, so even a refused table read must be followed by its NOPs.
    // Two stalling pointers still add just one cycle.
    nopsOwed_ = 1 + (Stalls(f.srcMode, f.src) || Stalls(f.dstMode, f.dst) ? 1 : 0);
    if (f.srcMode == 0) return Violation("table read " + Hex(word) + " from a register");
    const auto ea = Indirect(f.srcMode, f.src, width);
    if (!ea) return false;
    if (!f.byte && (*ea & 1)) return Violation("word table read at odd address " + Hex(*ea, 4));
    ++stats_.tableReads;
    // Both bytes of an address pair belong to one instruction, so bit 0 is dropped here and used
    // below to pick the byte. With 0xAB1234 stored, a low byte read gives 0x34 at the even address
    // and 0x12 at the odd one.
    const uint32_t value = nvm_.Read(static_cast<uint32_t>(tblpag_) << 16 | (*ea & ~1u));
    const bool odd = (*ea & 1) != 0;
    uint16_t data;
    if (f.high) {
        data = odd ? 0 : static_cast<uint16_t>(value >> 16 & 0xFF);  // the odd byte is phantom
    } else {
        data = f.byte ? static_cast<uint16_t>(value >> (odd ? 8 : 0) & 0xFF)
                      : static_cast<uint16_t>(value);
    }
    // The source pointer has already stepped, so a destination that uses the same register sees
    // the new value.
    return Put(f.dstMode, f.dst, width, data, ns);
}

bool Cpu::TableWrite(uint32_t word, uint64_t ns) {
    const TableFields f = Fields(word);
    const int width = f.byte ? 1 : 2;
    nopsOwed_ = 1 + (Stalls(f.srcMode, f.src) || Stalls(f.dstMode, f.dst) ? 1 : 0);
    // The source is fetched, and its pointer stepped, before the destination is looked at; a
    // refused destination does not undo that step.
    uint16_t data;
    if (f.srcMode == 0) {
        data = f.byte ? w_[f.src] & 0xFF : w_[f.src];
    } else {
        const auto a = Indirect(f.srcMode, f.src, width);
        const auto v = a ? Load(*a, width, ns) : std::nullopt;
        if (!v) return false;
        data = *v;
    }
    if (f.dstMode == 0) return Violation("table write " + Hex(word) + " to a register");
    const auto ea = Indirect(f.dstMode, f.dst, width);
    if (!ea) return false;
    if (!f.byte && (*ea & 1)) return Violation("word table write at odd address " + Hex(*ea, 4));
    const uint32_t address = static_cast<uint32_t>(tblpag_) << 16 | *ea;
    const bool odd = (*ea & 1) != 0;
    // Byte index 2 is the upper byte of the instruction, 0 and 1 are the halves of its low word.
    // The address passed on keeps bit 0, unlike in a table read.
    if (f.high) {
        if (!odd) nvm_.LatchByte(address, 2, static_cast<uint8_t>(data));  // odd: phantom byte
    } else if (f.byte) {
        nvm_.LatchByte(address, odd ? 1 : 0, static_cast<uint8_t>(data));
    } else {
        nvm_.LatchLow(address, data);
    }
    return true;
}

}  // namespace sim::icsp16

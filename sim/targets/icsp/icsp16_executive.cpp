/*
 * Plays the executive's dialogue as a cycle of four phases: receive a command, wait for PGD to be
 * let go, be busy, respond. Execute does the memory work and builds the whole response at once;
 * the busy phase only lets the command's time pass. Every edge or PGD change first calls Advance,
 * so that a wait already over takes effect before the event is judged.
 */
#include "icsp16_executive.h"

#include <cstdio>
#include <string>

namespace sim::icsp16 {
namespace {

constexpr uint16_t kPass = 0x1, kFail = 0x2, kNack = 0x3;
constexpr uint8_t kQueryBlank = 0xF0, kQueryNotBlank = 0x0F, kVerifyFailed = 0x01,
                  kOtherError = 0x02;
constexpr uint32_t kRowInstructions = 64;
// How long the last bit of a word stays on PGD after the word's last falling edge.
constexpr uint64_t kWordHoldNs = 500;

// A NACK to opcode 7 becomes 0x3700: response code, echoed command, then the detail byte.
uint16_t Header(uint16_t opcode, uint16_t command, uint8_t code) {
    return static_cast<uint16_t>(opcode << 12 | (command & 0xF) << 8 | code);
}

}  // namespace

Executive::Executive(const Preset& preset, Nvm& nvm, Icsp16Stats& stats, Report report,
                     bool failAll)
    : preset_(preset), nvm_(nvm), stats_(stats), report_(std::move(report)), failAll_(failAll) {}

void Executive::Violation(const std::string& what) {
    ++stats_.violations;
    if (report_) report_(what);
}

// busyUntil_, word_ and bitInWord_ need no reset, because Execute and Advance set them before they
// are used.
void Executive::Reset() {
    phase_ = Phase::kReceive;
    drive_ = -1;
    command_.clear();
    shift_ = 0;
    bits_ = 0;
    response_.clear();
    lowAt_ = 0;
}

void Executive::Advance(uint64_t ns) {
    if (phase_ == Phase::kBusy && ns >= busyUntil_) {
        phase_ = Phase::kRespond;  // ready: PGD low, the first bit at the next rising edge
        drive_ = 0;
        word_ = 0;
        bitInWord_ = 0;
    }
    if (lowAt_ != 0 && ns >= lowAt_) {
        drive_ = 0;
        lowAt_ = 0;
    }
}

void Executive::Data(int pgd, uint64_t ns) {
    Advance(ns);
    if (pgd < 0) {
        // Letting go in any other phase has no effect, so a pause in the middle of a command does
        // not start it.
        if (phase_ == Phase::kReleaseWait) Execute(ns);
        return;
    }
    if (phase_ == Phase::kBusy) Violation("PGD driven while the executive was busy");
    // A two-word response is complete at word_ 1 with bitInWord_ 16, after 32 rising edges; taking
    // PGD back earlier is reported.
    if (phase_ == Phase::kRespond &&
        (word_ + 1 < response_.size() || (word_ + 1 == response_.size() && bitInWord_ < 16))) {
        Violation("PGD taken back with " + std::to_string(response_.size() - word_) +
                  " response words not clocked out");
    }
    // Even after a violation the rest of the response is dropped and the next rising edge starts a
    // new command.
    if (phase_ == Phase::kBusy || phase_ == Phase::kRespond) {
        phase_ = Phase::kReceive;
        drive_ = -1;
        lowAt_ = 0;
    }
}

void Executive::Rising(int pgd, uint64_t ns) {
    Advance(ns);
    switch (phase_) {
        case Phase::kReceive: {
            shift_ = static_cast<uint16_t>(shift_ << 1 | (pgd & 1));
            if (++bits_ < 16) return;
            command_.push_back(shift_);
            bits_ = 0;
            // A length field of 0 counts as 1, since the first word is already in and the size
            // could never equal 0. A first word of 0x5063 asks for 0x63 = 99 words in total.
            const size_t length = std::max<size_t>(command_.front() & 0xFFF, 1);
            if (command_.size() == length) phase_ = Phase::kReleaseWait;
            return;
        }
        case Phase::kReleaseWait:
            Violation("PGC clocked before PGD was let go after a command");
            return;
        case Phase::kBusy:
            Violation("PGC clocked while the executive was busy");
            return;
        case Phase::kRespond:
            // A clock that comes before the hold has run out cancels the pending low, which would
            // otherwise overwrite the new bit.
            lowAt_ = 0;
            // The step to the next word waits for its first rising edge, so that bitInWord_ stays
            // 16 after a full word, the mark Falling and Data test for.
            if (bitInWord_ == 16) {
                ++word_;
                bitInWord_ = 0;
            }
            drive_ = word_ < response_.size() ? response_[word_] >> (15 - bitInWord_) & 1 : 0;
            ++bitInWord_;
            return;
    }
}

void Executive::Falling(uint64_t ns) {
    Advance(ns);
    if (phase_ == Phase::kRespond && bitInWord_ == 16) lowAt_ = ns + kWordHoldNs;
}

uint32_t Executive::Instruction(uint32_t address) const {
    // Addresses below the executive's base and outside program memory read as erased without
    // asking the Nvm.
    return nvm_.InProgram(address) || address >= kExecutiveBase ? nvm_.Read(address) : kErased;
}

void Executive::ProgramRow(uint32_t address) {
    std::vector<uint32_t> row;
    // Data starts after the header and two address words. The words 0x1234, 0xCDAB, 0x5678 unpack
    // to 0xAB1234 and 0xCD5678: the low byte of the middle word belongs to the first instruction.
    for (size_t i = 3; i + 2 < command_.size(); i += 3) {
        const uint16_t low0 = command_[i], uppers = command_[i + 1], low1 = command_[i + 2];
        row.push_back(static_cast<uint32_t>(uppers & 0xFF) << 16 | low0);
        row.push_back(static_cast<uint32_t>(uppers >> 8) << 16 | low1);
    }
    bool same = true;
    for (uint32_t i = 0; i + 1 < row.size(); i += 2) {
        // Addresses advance by 2 per instruction, so the pair at index 2 goes to address + 4.
        const uint32_t at = address + 2 * i;
        nvm_.WritePair(at, row[i], row[i + 1]);
        for (uint32_t k = 0; k < 2; ++k) {
            // Only implemented bits are compared, so bits the memory lacks cannot fail the verify.
            if ((nvm_.Read(at + 2 * k) ^ row[i + k]) & nvm_.Implemented(at + 2 * k)) same = false;
        }
    }
    response_ = {Header(same ? kPass : kFail, 0x5, same ? 0 : kVerifyFailed), 2};
    busyUntil_ += preset_.executiveTimes.row;
}

void Executive::ReadInstructions(uint32_t count, uint32_t address) {
    // An odd count is rounded up to whole pairs: 3 instructions give 2 pairs and a length of 8,
    // with one instruction more than asked for.
    const uint32_t pairs = (count + 1) / 2;
    response_ = {Header(kPass, 0x2, 0), static_cast<uint16_t>(3 * pairs + 2)};
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint32_t first = Instruction(address + 4 * i),
                       second = Instruction(address + 4 * i + 2);
        response_.push_back(static_cast<uint16_t>(first));
        response_.push_back(
            static_cast<uint16_t>((second >> 16 & 0xFF) << 8 | (first >> 16 & 0xFF)));
        response_.push_back(static_cast<uint16_t>(second));
    }
    busyUntil_ += preset_.executiveTimes.read;
}

void Executive::BlankQuery(uint32_t count, uint32_t address) {
    bool blank = true;
    // Stops at the first instruction that is not erased, yet the full blank time is charged either
    // way. A count of 0 answers blank.
    for (uint32_t i = 0; i < count && blank; ++i) blank = Instruction(address + 2 * i) == kErased;
    response_ = {Header(kPass, 0xE, blank ? kQueryBlank : kQueryNotBlank), 2};
    busyUntil_ += preset_.executiveTimes.blank;
}

void Executive::Execute(uint64_t ns) {
    ++stats_.executiveCommands;
    phase_ = Phase::kBusy;
    drive_ = 1;
    // The handlers add their own duration to this start time, so it must be set before any of them
    // runs.
    busyUntil_ = ns;
    const uint16_t opcode = command_.front() >> 12, length = command_.front() & 0xFFF;
    const auto word = [this](size_t i) { return uint32_t{command_[i]}; };
    // Tested before decoding, so a failing executive leaves the memory untouched.
    if (failAll_) {
        response_ = {Header(kFail, opcode, kOtherError), 2};
        busyUntil_ += preset_.executiveTimes.read;
    } else if (opcode == 0x5 && length == 3 + 3 * kRowInstructions / 2) {
        ProgramRow((word(1) & 0xFF) << 16 | word(2));
    } else if (opcode == 0x2 && length == 4) {
        ReadInstructions(word(1), (word(2) & 0xFF) << 16 | word(3));
    } else if (opcode == 0xE && length == 5) {
        BlankQuery(word(1) << 16 | word(2), (word(3) & 0xFF) << 16 | word(4));
    } else {
        response_ = {Header(kNack, opcode, 0), 2};
        busyUntil_ += preset_.executiveTimes.read;
    }
    // Cleared last because the handlers still read their arguments from command_; the next command
    // must start with an empty list.
    command_.clear();
}

}  // namespace sim::icsp16

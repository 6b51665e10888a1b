#include "link.h"

#include <cmath>

namespace sim::bdm {
namespace {

// The cycles after a taken falling edge from which the chip takes the next: half a cycle short
// of a bit cell, so that a host up to about 3 % fast still gets its bits through.
constexpr double kNextCellCycles = kCellCycles - 0.5;

uint64_t At(uint64_t ns, double later) {
    return ns + static_cast<uint64_t>(std::llround(later));
}

}  // namespace

Link::Link(Chip& chip, Counts& counts, LinkFaults faults)
    : chip_(chip), counts_(counts), faults_(faults), core_(MakeCore(chip, counts)) {}

void Link::HostDrive(const Edge& edge) {
    if (edge.level == host_) return;
    host_ = edge.level;
    if (edge.level == 0)
        Fall(edge.ns);
    else
        Rise(edge.ns);
}

void Link::Fall(uint64_t ns) {
    fallNs_ = ns;
    fallAwake_ = Awake();
    cellStart_ = false;
    if (!fallAwake_) return;
    if (answerPending_ && ns < answerStartNs_) {
        // The host pulls the wire low again before the answer began: it asks anew.
        Quiet(ns);
        answerPending_ = false;
        readyNs_ = 0;
    }
    if (ns < readyNs_) {
        ++counts_.lostEdges;
        return;
    }
    cellStart_ = true;
    readyNs_ = At(ns, Cycles(kNextCellCycles));
    txCell_ = txBits_ > 0;
    if (!txCell_) return;
    if (txFirst_ && ns < txValidNs_) {
        tx_ = ~tx_;
        ++counts_.earlyReads;
    }
    txFirst_ = false;
    const int bit = tx_ >> (txBits_ - 1) & 1;
    --txBits_;
    if (bit == 0) {
        Plan(ns, 0);
        Plan(At(ns, Cycles(kTargetZeroLow)), 1);
    }
}

void Link::Rise(uint64_t ns) {
    if (!fallAwake_ || !Awake()) return;
    const double low = static_cast<double>(ns - fallNs_);
    if (low >= Cycles(kSyncRequestMin)) return SyncRequest(ns);
    if (!cellStart_ || txCell_) return;
    HostBit(low < Cycles(kSampleCycles) ? 1 : 0, At(fallNs_, Cycles(kCellCycles)));
}

void Link::HostBit(int bit, uint64_t cellEndNs) {
    shift_ = shift_ << 1 | static_cast<uint32_t>(bit);
    if (++bits_ < 8) return;
    bits_ = 0;
    const uint8_t byte = static_cast<uint8_t>(shift_);
    if (mode_ != Mode::kBackground) return;
    const Reply r = core_->Byte(byte, cellEndNs);
    if (r.bits == 0) return;
    txBits_ = r.bits;
    tx_ = r.value & (r.bits >= 32 ? ~0u : (1u << r.bits) - 1);
    txFirst_ = true;
    txValidNs_ = At(cellEndNs, Cycles(chip_.preset().readDelayCycles));
}

void Link::SyncRequest(uint64_t ns) {
    core_->Abort();
    bits_ = 0;
    txBits_ = 0;
    Quiet(ns);
    if (faults_.noSync) return;
    ++counts_.syncAnswers;
    answerStartNs_ = At(ns, Cycles(kSyncAnswerDelay));
    const uint64_t end = At(ns, Cycles(kSyncAnswerDelay + kSyncAnswerLow));
    Plan(answerStartNs_, 0);
    Plan(end, 1);
    answerPending_ = true;
    readyNs_ = end;
}

void Link::Quiet(uint64_t ns) {
    int level = driven_;
    std::deque<Edge> kept;
    for (const Edge& e : planned_) {
        if (e.ns > ns) break;
        kept.push_back(e);
        level = e.level;
    }
    planned_ = std::move(kept);
    if (level == 0) Plan(ns, 1);
}

void Link::TargetDrive(uint64_t ns, std::vector<Edge>& out) {
    while (!planned_.empty() && planned_.front().ns <= ns) {
        const Edge& e = planned_.front();
        if (answerPending_ && e.ns >= answerStartNs_) answerPending_ = false;
        driven_ = e.level;
        out.push_back(e);
        planned_.pop_front();
    }
}

void Link::Supply(bool on, uint64_t ns) {
    if (on && mode_ == Mode::kOff) {
        ++counts_.powerUps;
        chip_.Reset(ns);
        mode_ = Mode::kReset;
        if (resetReleased_) EndReset(ns);
    } else if (!on && mode_ != Mode::kOff) {
        chip_.PowerDown(ns);
        core_->Reset(ns);
        txBits_ = bits_ = 0;
        Quiet(ns);
        answerPending_ = false;
        mode_ = Mode::kOff;
    }
}

void Link::Resume() {
    if (mode_ == Mode::kOff) mode_ = Mode::kRun;
}

void Link::ResetLine(bool released, uint64_t ns) {
    resetReleased_ = released;
    if (mode_ == Mode::kOff) return;
    if (!released && mode_ != Mode::kReset) {
        mode_ = Mode::kReset;
        chip_.Reset(ns);
        core_->Reset(ns);
        txBits_ = bits_ = 0;
        Quiet(ns);
        answerPending_ = false;
    } else if (released && mode_ == Mode::kReset) {
        EndReset(ns);
    }
}

void Link::EndReset(uint64_t) {
    ++counts_.resets;
    chip_.LatchSecurity();
    mode_ = host_ == 0 ? Mode::kBackground : Mode::kRun;
    if (mode_ == Mode::kBackground) ++counts_.backgroundEntries;
    readyNs_ = 0;
    bits_ = 0;
    cellStart_ = false;
}

}  // namespace sim::bdm

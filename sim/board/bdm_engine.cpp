#include "bdm_engine.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "clock_synth.h"
#include "framework/engines/bdm_bit.h"

namespace sim {
namespace {
namespace eng = engine::bdm;

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
constexpr int kRecvLow = bdm::kHostOneLow;

uint64_t After(uint64_t ns, double clocks, double clockNs) {
    return ns + static_cast<uint64_t>(clocks * clockNs + 0.5);
}

bool LineLow(int gpgBit) {
    return BoardOutput(PG, gpgBit) == 0;
}

}  // namespace

BdmEngineBase::BdmEngineBase()
    : counts_(reinterpret_cast<BdmEngineCounts*>(
          MapShared("bdm_engine.stats", sizeof(BdmEngineCounts), 0).data())),
      traced_(TraceWanted("BKGD")),
      wire_(dynamic_cast<bdm::BdmWire*>(SocketTarget())) {
    sendLow_ = LineLow(eng::kSendGpgBit);
    recvLow_ = LineLow(eng::kRecvGpgBit);
    handed_ = LineLow(eng::kHandGpgBit);
    if (handed_) HandOver(true, NowNs());
    AttachGpio(this);
}

BdmEngineBase::~BdmEngineBase() {
    DetachGpio(this);
}

double BdmEngineBase::ClockNs() {
    const uint32_t hz = SynthOutputHz();
    return hz ? 1e9 / hz : 0;
}

uint8_t BdmEngineBase::Read(uint32_t off) {
    Sync(NowNs());
    switch (off) {
        case eng::kWireLevel:
            return wireByte_;
        case eng::kSyncStart:
            return syncByte_;
        case eng::kSyncCountLow:
            return static_cast<uint8_t>(syncCount_);
        case eng::kSyncCountHigh:
            return static_cast<uint8_t>(syncCount_ >> 8);
        default:
            return ReadByte(off);
    }
}

void BdmEngineBase::Write(uint32_t off, uint8_t value) {
    const uint64_t now = NowNs();
    Sync(now);
    switch (off) {
        case eng::kWireLevel:
            wireByte_ = value & 1;
            if (handed_) HandOver(true, now);
            break;
        case eng::kSyncStart:
            syncByte_ = value;
            if (value & 1)
                StartSync(now);
            else
                measuring_ = false;
            break;
        default:
            WriteByte(off, value);
    }
    Advance(now);  // what starts now is on the wire before anything else happens
}

void BdmEngineBase::OnPortChange(Port port) {
    if (port != PG) return;
    const uint64_t now = NowNs();
    Sync(now);
    const bool hand = LineLow(eng::kHandGpgBit);
    if (hand != handed_) HandOver(hand, now);
    const bool send = LineLow(eng::kSendGpgBit);
    if (send != sendLow_) SendStrobe(sendLow_ = send, now);
    const bool recv = LineLow(eng::kRecvGpgBit);
    if (recv != recvLow_) RecvStrobe(recvLow_ = recv, now);
    Advance(now);
}

void BdmEngineBase::DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) {
    if (port != PH) return;
    const uint64_t now = NowNs();
    Sync(now);
    bool ready = false;
    int bit = 1;
    Inputs(now, ready, bit);
    constexpr uint32_t kReady = 1u << eng::kReadyGphBit, kBit = 1u << eng::kBitInGphBit;
    driveMask |= kReady | kBit;
    levels = (levels & ~(kReady | kBit)) | (ready ? kReady : 0) | (bit ? kBit : 0);
}

void BdmEngineBase::PlanHost(uint64_t ns, int level) {
    if (level == hostPlanned_) return;
    hostPlan_.push_back({ns, level});
    hostPlanned_ = level;
}

void BdmEngineBase::CutHost(uint64_t ns) {
    while (!hostPlan_.empty() && hostPlan_.back().ns > ns) hostPlan_.pop_back();
    hostPlanned_ = hostPlan_.empty() ? hostDelivered_ : hostPlan_.back().level;
}

void BdmEngineBase::HandOver(bool toByte1, uint64_t now) {
    handed_ = toByte1;
    CutHost(now);
    PlanHost(now, toByte1 ? wireByte_ : 1);
    if (!toByte1) return;
    measuring_ = false;
    cellEndNs_ = now;
}

uint64_t BdmEngineBase::SendCell(int bit, uint64_t start) {
    const double c = ClockNs();
    if (c == 0 || handed_) return 0;
    if (start < cellEndNs_) {
        ++counts_->cellsCorrupted;
        CutHost(start);
    }
    PlanHost(start, 0);
    PlanHost(After(start, bit ? bdm::kHostOneLow : bdm::kHostZeroLow, c), 1);
    cellEndNs_ = sendEndNs_ = After(start, eng::kCellClocks, c);
    lastWasSend_ = true;
    ++counts_->cellsSent;
    CountCell(start, cellEndNs_);
    return cellEndNs_;
}

const BdmEngineBase::Receive& BdmEngineBase::RecvCell(uint64_t now) {
    TakeSample(recv_.sampleNs);
    const double c = ClockNs();
    if (c == 0 || handed_) {
        recv_ = {kNever, kNever, false, 1};
        return recv_;
    }
    uint64_t start = std::max(now, cellEndNs_);
    if (lastWasSend_) {
        start = std::max(start, After(sendEndNs_, eng::kReadDelayClocks, c));
        ++counts_->readTurns;
    }
    PlanHost(start, 0);
    PlanHost(After(start, kRecvLow, c), 1);
    recv_ = {After(start, bdm::kSampleCycles, c), After(start, eng::kCellClocks, c), false, 1};
    cellEndNs_ = recv_.endNs;
    lastWasSend_ = false;
    ++counts_->cellsReceived;
    CountCell(start, cellEndNs_);
    return recv_;
}

void BdmEngineBase::CountCell(uint64_t start, uint64_t end) {
    if (!anyCell_) counts_->firstCellNs = start;
    anyCell_ = true;
    counts_->lastCellEndNs = end;
}

void BdmEngineBase::StartSync(uint64_t now) {
    syncCount_ = 0;
    measuring_ = false;
    const double c = ClockNs();
    if (c == 0 || handed_) return;
    CutHost(now);
    PlanHost(now, 0);
    syncFromNs_ = After(now, eng::kSyncRequestClocks, c);
    PlanHost(syncFromNs_, 1);
    cellEndNs_ = syncFromNs_;
    lastWasSend_ = false;
    syncClockNs_ = c;
    syncFell_ = false;
    measuring_ = true;
}

void BdmEngineBase::TakeSample(uint64_t now) {
    if (recv_.sampled || recv_.sampleNs > now || recv_.sampleNs == kNever) return;
    Advance(recv_.sampleNs);
    recv_.bit = wireLevel_;
    recv_.sampled = true;
}

void BdmEngineBase::Sync(uint64_t now) {
    TakeSample(now);
    Advance(now);
}

void BdmEngineBase::Advance(uint64_t ns) {
    while (!hostPlan_.empty() && hostPlan_.front().ns <= ns) {
        const bdm::Edge e = hostPlan_.front();
        hostPlan_.pop_front();
        if (wire_) wire_->HostDrive(e);
        hostDue_.push_back(e);
        hostDelivered_ = e.level;
    }
    if (wire_ && wire_->NextDriveNs() <= ns) wire_->TargetDrive(ns, targetDue_);
    if (!hostDue_.empty() || targetHead_ < targetDue_.size()) Merge(ns);
}

void BdmEngineBase::Merge(uint64_t ns) {
    while (true) {
        const bool h = !hostDue_.empty() && hostDue_.front().ns <= ns;
        const bool t = targetHead_ < targetDue_.size() && targetDue_[targetHead_].ns <= ns;
        if (!h && !t) break;
        bdm::Edge e;
        if (h && (!t || hostDue_.front().ns <= targetDue_[targetHead_].ns)) {
            e = hostDue_.front();
            hostDue_.pop_front();
            hostLevel_ = e.level;
        } else {
            e = targetDue_[targetHead_++];
            targetLevel_ = e.level;
        }
        const int level = hostLevel_ & targetLevel_;
        if (level != wireLevel_) WireChanged(level, e.ns);
    }
    if (targetHead_ == targetDue_.size()) {
        targetDue_.clear();
        targetHead_ = 0;
    }
}

void BdmEngineBase::WireChanged(int level, uint64_t ns) {
    wireLevel_ = level;
    if (traced_) TraceLevelAt("BKGD", level, ns);
    if (!measuring_ || ns < syncFromNs_) return;
    if (level == 0) {
        syncFallNs_ = ns;
        syncFell_ = true;
    } else if (syncFell_) {
        const double clocks = static_cast<double>(ns - syncFallNs_) / syncClockNs_ + 1e-6;
        syncCount_ = static_cast<uint16_t>(std::min(std::floor(clocks), 65535.0));
        measuring_ = false;
    }
}

}  // namespace sim

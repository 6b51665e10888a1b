// What the two BDM images ("BDMBIT", "BDMBYTE") share, byte map in
// framework/engines/bdm_bit.h: the background wire with its handover to byte 1 while line 6
// is low, bit cells of 16 synthesizer clocks (a send cell low for 4 clocks for a 1 and 13 for
// a 0; a receive cell low for 4 clocks, sampled at 10), the read delay before a receive that
// follows a send, the sync measurement of bytes 3 to 5, and the line trace "BKGD". Without a
// synthesizer clock no cell runs and no sync is measured.
//
// The counts of every process add up in "$ROOT/.board/bdm_engine.stats" (BdmEngineCounts); the
// board times of the first and the last cell are the process's own.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "sim.h"
#include "targets/bdm/bdm_wire.h"

namespace sim {

struct BdmEngineCounts {
    uint64_t cellsSent;
    uint64_t cellsReceived;
    uint64_t cellsCorrupted;  // send cells started before the previous cell had ended
    uint64_t lastCellEndNs;   // virtual time of the last cell's end in the process that ran it
    uint64_t firstCellNs;     // ... and of its first cell's start
    uint64_t readTurns;       // receive cells that follow a send (each waits the read delay)
};

class BdmEngineBase : public FpgaEngine, public GpioDevice {
  public:
    BdmEngineBase();
    ~BdmEngineBase() override;

    uint8_t Read(uint32_t off) override;
    void Write(uint32_t off, uint8_t value) override;
    void OnPortChange(Port port) override;
    void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) override;

  protected:
    // The image's own bytes and strobes.
    virtual uint8_t ReadByte(uint32_t off) = 0;
    virtual void WriteByte(uint32_t off, uint8_t value) = 0;
    virtual void SendStrobe(bool low, uint64_t now) = 0;
    virtual void RecvStrobe(bool low, uint64_t now) = 0;
    // The ready line (GPH4) and the bit line (GPH5) at now.
    virtual void Inputs(uint64_t now, bool& ready, int& bit) = 0;

    // The period of the synthesizer clock (0: none).
    static double ClockNs();
    // A send cell from start (not before the last moment the engine saw); a cell still running
    // then is corrupted. Its end, or 0 without a clock.
    uint64_t SendCell(int bit, uint64_t start);
    // A receive cell from now, or later as the read delay and the cell before it say; its end
    // is when it is over (never without a clock).
    struct Receive {
        uint64_t sampleNs, endNs;
        bool sampled;
        int bit;
    };
    const Receive& RecvCell(uint64_t now);
    const Receive& LastReceive() const { return recv_; }
    // Takes every change of either side up to now in time order.
    void Sync(uint64_t now);
    BdmEngineCounts& Counts() { return *counts_; }

  private:
    void PlanHost(uint64_t ns, int level);
    // Drops the host's planned changes after ns (a cell cut short, the wire handed over).
    void CutHost(uint64_t ns);
    void Advance(uint64_t ns);
    // The receive cell's sample, once its moment is not after now.
    void TakeSample(uint64_t now);
    void CountCell(uint64_t start, uint64_t end);
    void Merge(uint64_t ns);
    void WireChanged(int level, uint64_t ns);
    void HandOver(bool toByte1, uint64_t now);
    void StartSync(uint64_t now);

    BdmEngineCounts* counts_;
    const bool traced_;
    bdm::BdmWire* wire_ = nullptr;

    std::deque<bdm::Edge> hostPlan_;    // the host's changes, not yet due
    int hostPlanned_ = 1;               // its level after them
    int hostDelivered_ = 1;             // its level after the changes already due
    std::deque<bdm::Edge> hostDue_;     // due, not yet merged
    std::vector<bdm::Edge> targetDue_;  // from targetHead_ on: the target's, not yet merged
    size_t targetHead_ = 0;
    int hostLevel_ = 1, targetLevel_ = 1, wireLevel_ = 1;

    bool handed_ = false;  // line 6 low: the wire is byte 1's
    uint8_t wireByte_ = 0, syncByte_ = 0;
    bool sendLow_ = false, recvLow_ = false;
    uint64_t cellEndNs_ = 0, sendEndNs_ = 0;
    bool lastWasSend_ = false;
    bool anyCell_ = false;
    Receive recv_{0, 0, true, 1};

    bool measuring_ = false;
    uint64_t syncFromNs_ = 0, syncFallNs_ = 0;
    bool syncFell_ = false;
    double syncClockNs_ = 0;
    uint16_t syncCount_ = 0;
};

}  // namespace sim

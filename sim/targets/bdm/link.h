// The target's end of the background-debug wire: supply and reset (released with the wire
// low, the chip enters active background mode and takes memory commands; released with it
// high, it runs and only answers sync requests), the host's bit cells taken as the published
// interface describes them, sync requests answered with 128 cycles low, and the read data of
// the commands shifted out in the cells the host starts.
//
// The timing is checked in the chip's own clock, as the chip would see it: a falling edge
// sooner than a bit cell (16 cycles, less half a cycle) after the last one it took is lost,
// so a host may run up to about 3 % fast; a read shifted out
// sooner than the preset's read delay after the command's last bit gives the complement of
// the data, which was still being fetched.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "bdm_wire.h"
#include "chip.h"
#include "cores.h"

namespace sim::bdm {

struct LinkFaults {
    bool noSync = false;  // sync requests get no answer
};

class Link : public BdmWire {
  public:
    Link(Chip& chip, Counts& counts, LinkFaults faults = {});

    void HostDrive(const Edge& edge) override;
    void TargetDrive(uint64_t ns, std::vector<Edge>& out) override;
    uint64_t NextDriveNs() const override {
        return planned_.empty() ? ~uint64_t{0} : planned_.front().ns;
    }

    // The supply and the reset line as the chip sees them at ns.
    void Supply(bool on, uint64_t ns);
    // A chip that stayed powered since another process left it, running as it was.
    void Resume();
    void ResetLine(bool released, uint64_t ns);

    bool Powered() const { return mode_ != Mode::kOff; }
    bool Background() const { return mode_ == Mode::kBackground; }

  private:
    enum class Mode { kOff, kReset, kRun, kBackground };

    double Cycles(double n) const { return n * chip_.Clock().CycleNs(); }
    bool Awake() const { return mode_ == Mode::kRun || mode_ == Mode::kBackground; }
    void Fall(uint64_t ns);
    void Rise(uint64_t ns);
    void HostBit(int bit, uint64_t cellEndNs);
    void SyncRequest(uint64_t ns);
    void EndReset(uint64_t ns);
    // Stops whatever the chip was doing on the wire: planned drive after ns is dropped and the
    // wire released.
    void Quiet(uint64_t ns);
    void Plan(uint64_t ns, int level) { planned_.push_back({ns, level}); }

    Chip& chip_;
    Counts& counts_;
    LinkFaults faults_;
    std::unique_ptr<CoreDecoder> core_;
    Mode mode_ = Mode::kOff;
    bool resetReleased_ = true;

    int host_ = 1;
    uint64_t fallNs_ = 0;
    bool fallAwake_ = false;  // the chip was out of reset when the wire fell
    bool cellStart_ = false;  // the last fall started a bit cell
    bool txCell_ = false;     // ... in which the chip shifts a bit out
    uint64_t readyNs_ = 0;    // the chip takes a falling edge as a cell start from then on
    uint32_t shift_ = 0;
    int bits_ = 0;

    int txBits_ = 0;
    uint32_t tx_ = 0;
    bool txFirst_ = false;
    uint64_t txValidNs_ = 0;

    uint64_t answerStartNs_ = 0;  // a sync answer planned and not started yet, from then on
    bool answerPending_ = false;
    std::deque<Edge> planned_;
    int driven_ = 1;  // the chip's drive as the engine took it last
};

}  // namespace sim::bdm

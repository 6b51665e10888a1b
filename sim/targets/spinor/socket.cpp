// The SPI NOR chips in the board's socket: "target = spinor" in the board description, with
// "target.preset" (a row of presets.h), "target.state" (the base name of its files under
// "$ROOT/.board/", default "spinor"), "target.cs" (its chip-select line, default GPH6) and
// "target.dyb" ("protected" or "unprotected": the DYB bits' power-up state in place of the
// preset's) and "target.stuck" ("program", "erase" or both, comma-separated: the busy bit never
// clears after such an operation), "target.erase_ms" (every erase takes that long) and
// "target.erase_reads" (every erase stays busy for that many status reads) and "target.log" (a
// board path: each frame the chip sees is appended to it as a line of hex bytes, at most eight,
// then "+n" for the n bytes after them).
//
// A second chip sits beside the first when "target2.preset" names one: the same keys under
// "target2." (state default "spinor2", chip select default GPH7).
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "chip.h"
#include "sim.h"
#include "spi_socket.h"

namespace {

class SpiNorSocket : public sim::SpiSocket {
  public:
    SpiNorSocket() {
        AddChip("target", "spinor", "GPH6");
        if (!sim::BoardParam("target2.preset").empty()) AddChip("target2", "spinor2", "GPH7");
    }

  private:
    void AddChip(const std::string& key, const std::string& state, const std::string& cs) {
        const spinor::Preset& preset = LookUp(sim::BoardParam(key + ".preset", "hybrid32m_bottom"));
        const std::string name = sim::BoardParam(key + ".state", state);
        auto* nv = reinterpret_cast<spinor::NvRegisters*>(
            sim::MapShared(name + ".nv", sizeof(spinor::NvRegisters), 0).data());
        chips_.push_back(std::make_unique<spinor::Chip>(
            preset, sim::MapShared(name + ".array", preset.size, 0xFF), *nv,
            [] { return sim::NowNs(); }, OptionsFromBoard(key)));
        spinor::Chip& chip = *chips_.back();
        logs_.push_back(std::make_unique<FrameLog>(sim::BoardParam(key + ".log")));
        FrameLog& log = *logs_.back();
        Attach({.select = sim::SelectLineFromBoard(key + ".cs", cs)},
               {.power = [&chip](bool on) { on ? chip.PowerUp() : chip.PowerDown(); },
                .frame =
                    [&chip, &log](bool selected) {
                        log.Frame(selected);
                        selected ? chip.Select() : chip.Deselect();
                    },
                .byte =
                    [&chip, &log](uint8_t mosi) {
                        log.Byte(mosi);
                        return chip.Transfer(mosi);
                    }});
    }
    static const spinor::Preset& LookUp(const std::string& name) {
        const spinor::Preset* p = spinor::FindPreset(name);
        if (!p) throw std::runtime_error("spinor: no preset " + name);
        return *p;
    }
    static spinor::Options OptionsFromBoard(const std::string& key) {
        spinor::Options f;
        const std::string dyb = sim::BoardParam(key + ".dyb");
        if (dyb == "protected") f.dyb = spinor::DybDefault::kProtected;
        if (dyb == "unprotected") f.dyb = spinor::DybDefault::kUnprotected;
        const auto stuck = sim::TargetFaults({"program", "erase"}, key + ".stuck");
        f.stuckAfterProgram = stuck.contains("program");
        f.stuckAfterErase = stuck.contains("erase");
        f.eraseNs = static_cast<uint64_t>(sim::BoardParamInt(key + ".erase_ms")) * 1'000'000;
        f.eraseReads = static_cast<uint32_t>(sim::BoardParamInt(key + ".erase_reads"));
        f.vpp = [] { return sim::ChannelPowered(0); };
        return f;
    }

    // The frames a chip sees, one line each, for tests that look at what a program sent.
    class FrameLog {
      public:
        explicit FrameLog(const std::string& boardPath) {
            if (boardPath.empty()) return;
            const std::string path = sim::InSandbox(boardPath);
            fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        }
        ~FrameLog() {
            if (fd_ >= 0) ::close(fd_);
        }
        FrameLog(const FrameLog&) = delete;
        FrameLog& operator=(const FrameLog&) = delete;
        void Frame(bool start) {
            if (fd_ < 0) return;
            if (start) {
                line_.clear();
                count_ = 0;
                return;
            }
            if (count_ == 0) return;
            if (count_ > kShown) line_ += " +" + std::to_string(count_ - kShown);
            line_ += '\n';
            // One write a frame: the line is in the file whenever the process ends.
            if (::write(fd_, line_.data(), line_.size()) < 0) return;
        }
        void Byte(uint8_t mosi) {
            if (fd_ < 0 || count_++ >= kShown) return;
            char hex[4];
            std::snprintf(hex, sizeof hex, line_.empty() ? "%02X" : " %02X", mosi);
            line_ += hex;
        }

      private:
        static constexpr size_t kShown = 8;
        int fd_ = -1;
        std::string line_;
        size_t count_ = 0;
    };

    std::vector<std::unique_ptr<spinor::Chip>> chips_;
    std::vector<std::unique_ptr<FrameLog>> logs_;
};

SIM_REGISTER(sim::RegisterTarget("spinor", [] { return std::make_unique<SpiNorSocket>(); }));

}  // namespace

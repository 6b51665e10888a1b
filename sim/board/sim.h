// The simulated board's model contract: what peripheral and target models use to hook into the
// platform seam's simulated backend, and the board-wide services they share (virtual clock,
// sandbox, board description, supplies, GPIO lines, FPGA engines, line traces).
//
// Models register themselves with the SIM_REGISTER_* macros from static initialisers; the sim
// libraries are linked whole, so every model is present in every board program.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sim {

// ---- Virtual clock (per process) --------------------------------------------------------
uint64_t NowNs();
void AdvanceNs(uint64_t ns);
constexpr uint64_t kAccessNs = 100;  // one register access
constexpr uint64_t kUnitNs = 833;    // one DelayUs unit (1.2 units make a microsecond)
constexpr uint64_t kStepNs = 76;     // one empty loop step (a unit is 11 steps)
// What plat::BusyUnits and plat::SpinSteps were asked for so far in this process (for tests
// of the delay formulas).
uint64_t BusyUnitCount();
uint64_t SpinStepCount();

// ---- Sandbox and board description ------------------------------------------------------
// The sandbox root ($BOARD_SIM_ROOT) and a path inside it for a board path or a sim-private
// name ("/.board/...").
const std::string& Root();
std::string InSandbox(const std::string& boardPath);
// The board description "$ROOT/.board/board.conf": lines "key = value", '#' comments.
std::string BoardParam(const std::string& key, const std::string& fallback = "");
long BoardParamInt(const std::string& key, long fallback = 0);
// A comma-separated value's items, blanks around them dropped, empty ones left out.
std::vector<std::string> BoardParamList(const std::string& key);
// The faults the board description asks the socket's model to show ("target.fault", or another
// key of the model's): items of a comma-separated list, blanks around them allowed, each an
// exact name out of known (all the model can show). A name the model does not know ends the
// process with a message, so that a misspelt fault never passes for no fault.
std::set<std::string> TargetFaults(std::initializer_list<std::string_view> known,
                                   const std::string& key = "target.fault");
// The exit status of a process that ran the shell command "reboot".
constexpr int kRebootExitStatus = 222;

// A file-backed mapping under "$ROOT/.board/" shared by every process of the board (and kept
// from one process to the next); created with size bytes of fill when new or of another size.
std::span<uint8_t> MapShared(const std::string& name, size_t size, uint8_t fill = 0);

// ---- Supplies as a target sees them -----------------------------------------------------
struct Supply {
    bool on = false;
    int code = 0;  // the DAC code last shifted for the channel
    double volts = 0.0;
};
Supply SupplyState(int channel);  // 0 VPP, 1 VCC, 2
// The channel switched on at a level a chip runs on (from the board description's
// "target.vmin", default 1.6 V); TargetPowered is VCC's (channel 1).
bool ChannelPowered(int channel);
bool TargetPowered();
// Set by the supply model when a DAC word or a switch line changes.
void SetSupplyState(int channel, const Supply& state);

// ---- GPIO lines -------------------------------------------------------------------------
enum Port : int { PA, PB, PC, PD, PE, PF, PG, PH, kPortCount };

// A model attached to the SoC's port lines: it sees the board's outputs change and drives
// the lines it owns back. Both hooks run inside the accessing process.
class GpioDevice {
  public:
    virtual ~GpioDevice() = default;
    // After a write to a port's CON, DAT or UP register.
    virtual void OnPortChange(Port port) {}
    // When the program reads a port's DAT: set bits of driveMask for lines the model drives
    // and their levels in levels (open-drain models drive only lows).
    virtual void DriveInputs(Port port, uint32_t& driveMask, uint32_t& levels) {}
    // The ports (bits 1 << Port) whose changes and reads the hooks are called for; all of them
    // unless a model says less. Asked when the model has been attached.
    virtual uint32_t Ports() const { return (1u << kPortCount) - 1; }
};
void AttachGpio(GpioDevice* device);
void DetachGpio(GpioDevice* device);
// The level the board drives on a line: 0 or 1, or -1 when the line is an input or in a
// special function. Special (function) mode is reported by PinFunction.
int BoardOutput(Port port, int bit);
// A port at once: the lines the board drives (bit set) and their levels.
void BoardOutputs(Port port, uint32_t& driven, uint32_t& levels);
int PinFunction(Port port, int bit);  // the CON field (port A: its one bit)
bool PullupOn(Port port, int bit);
// A line by its name: "GP", the port letter and the bit number ("GPH6"); nullopt for another.
struct GpioLine {
    Port port;
    int bit;
};
std::optional<GpioLine> GpioLineNamed(std::string_view name);

// ---- Register windows and device nodes owned by models ----------------------------------
class WindowModel {
  public:
    virtual ~WindowModel() = default;
    virtual uint32_t Read(uint32_t off, int width) = 0;
    virtual void Write(uint32_t off, uint32_t value, int width) = 0;
};
using WindowFactory = std::function<std::unique_ptr<WindowModel>()>;
// The model for the window at a physical base (UART1 at 0x50004000, ...). The built-in ones
// (GPIO, interrupt and memory controllers, FPGA control bytes and engine window) are the
// seam's own.
void RegisterWindow(uint32_t physBase, WindowFactory factory);

class NodeModel {
  public:
    virtual ~NodeModel() = default;
    virtual ssize_t Read(void* buf, size_t count);
    virtual ssize_t Write(const void* buf, size_t count);
    virtual int Ioctl(unsigned long code, unsigned long arg);
    virtual int Fcntl(int cmd, long arg);
};
using NodeFactory = std::function<std::unique_ptr<NodeModel>()>;
// A driver behind a device node path ("/dev/spi"); the node must also have been made
// (mknod) before it can be opened, as on the board.
void RegisterNode(const std::string& boardPath, NodeFactory factory);

// ---- FPGA engines -----------------------------------------------------------------------
// An engine is what a configured image gives the GBankAddr window. Images name their engine
// in a header of the sim's own (see sim/README.md); the seam instantiates the named engine
// in each process on the first engine-window access after configuration.
class FpgaEngine {
  public:
    virtual ~FpgaEngine() = default;
    virtual uint8_t Read(uint32_t off) = 0;
    virtual void Write(uint32_t off, uint8_t value) = 0;
};
using EngineFactory = std::function<std::unique_ptr<FpgaEngine>()>;
void RegisterEngine(const std::string& name, EngineFactory factory);
// The engine name of the current FPGA configuration ("" when unconfigured).
std::string FpgaEngineName();
// Set by the configuration model when an image was taken ("" when the FPGA is unconfigured).
void SetFpgaEngineName(const std::string& name);
uint8_t FpgaCtlByte(uint32_t off);
// Called in the writing process after each byte written to the control window (the supply
// switch of channel 2, the over-current pulse).
using FpgaCtlObserver = std::function<void(uint32_t off, uint8_t value)>;
void ObserveFpgaCtl(FpgaCtlObserver observer);

// ---- Target chip in the socket ----------------------------------------------------------
// The board description's "target" names the model; "target.*" keys are its parameters.
// A target model implements whatever link interfaces it speaks (defined beside the engine
// or controller that drives it) and finds its peer with dynamic_cast on SocketTarget().
class Target {
  public:
    virtual ~Target() = default;
};
using TargetFactory = std::function<std::unique_ptr<Target>()>;
void RegisterTarget(const std::string& model, TargetFactory factory);
// The socket's target for this process, created on first use; nullptr when none.
Target* SocketTarget();

// ---- Line traces ------------------------------------------------------------------------
// The board description's "trace.file" (a sandbox path) and "trace.lines" (comma-separated
// names: GPIO lines as "GPH6", engine lines by the engine's names such as "SWDIO") select
// what is recorded as VCD in virtual time. Models report their own lines here; GPIO lines
// are reported by the seam.
bool TraceWanted(const std::string& line);
void TraceLevel(const std::string& line, int level);
// A change that happened at ns (not before the last change written), for models that learn of
// their edges after the fact.
void TraceLevelAt(const std::string& line, int level, uint64_t ns);

}  // namespace sim

#define SIM_CONCAT2(a, b) a##b
#define SIM_CONCAT(a, b) SIM_CONCAT2(a, b)
#define SIM_REGISTER(expr) static const bool SIM_CONCAT(sim_registered_, __LINE__) = ((expr), true)

#include "algo_run.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include "framework/bringup.h"
#include "framework/windows.h"
#include "platform.h"

namespace {

constexpr auto kRunLimit = std::chrono::seconds(60);
const char* const kNodes[] = {"mknod /dev/usbcmd c 52 1",  "mknod /dev/usbdat c 52 2",
                              "mknod /dev/spi c 54 0",     "mknod /dev/lcd c 55 0",
                              "mknod /dev/ttyS1 c 204 65", "mknod /dev/Irq19 c 60 0"};

}  // namespace

Board::Board(const std::string& description) : BoardFiles("/tmp/bootmem_e2e", description) {
    const pid_t pid = fork();
    if (pid == 0) {
        setenv("BOARD_SIM_ROOT", Root().c_str(), 1);
        for (const char* cmd : kNodes) {
            if (plat::System(cmd) != 0) _exit(1);
        }
        // The port directions the control program sets at its start-up.
        MemFd = plat::Open("/dev/mem", O_RDWR | O_SYNC);
        GIObaseAddr = plat::MapWindow(MemFd, regs::PHYS_GPIO, regs::WINDOW_SIZE);
        InitGpio();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) std::abort();
    Write("/tmp/failinfo", {});
}

RunResult RunAlgo(const Board& board, const std::string& program, const std::string& op,
                  const PcData& pcData, const std::string& tags, const RecordWatch& watch) {
    ProgramRun run;
    run.program = program;
    run.args = {"algo", "job.prj", op, tags};
    run.pcData = pcData;
    run.advanceAddress = true;
    run.watch = watch;
    run.limit = kRunLimit;
    return RunProgram(board.Root(), run);
}

PcData ImageData(const Bytes& image, uint64_t base) {
    return [image, base](int, uint64_t address, int length) {
        Bytes out(static_cast<size_t>(length), 0xFF);
        for (size_t i = 0; i < out.size(); ++i) {
            const uint64_t at = address - base + i;
            if (address >= base && at < image.size()) out[i] = image[at];
        }
        return out;
    };
}

ParamBlock MakeParam(const char* opNames, const char* autoSeq, int64_t start0, int64_t length0) {
    ParamBlock p{};
    std::strncpy(p.DeviceName, "TESTCHIP", sizeof p.DeviceName - 1);
    std::strncpy(p.OpNames, opNames, sizeof p.OpNames - 1);
    std::memcpy(p.AutoSeq, autoSeq, std::min(std::strlen(autoSeq), sizeof p.AutoSeq));
    p.AreaStart[0] = start0;
    p.AreaLength[0] = length0;
    p.AreaEnd[0] = start0 + length0 - 1;
    p.VppLevel = 33;
    p.VccLevel = 33;
    p.Vcc2Level = 33;
    return p;
}

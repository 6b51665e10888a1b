// The main job on a fresh simulated board with a dual-bank Cortex-M in the socket, shown as the
// PC sees it: app starts, the PC chooses remote mode, stores a project (the SWD flash program,
// its FPGA image and a 64 KiB buffer) on the SD card, checks, lists and selects it, runs AUTO
// (ReadId, Erase, BlankCk, Program, Verify) and single operations, and prints every record,
// the LCD and the LEDs; at the end the chip's flash is compared with the buffer.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "dualbank_project.h"
#include "operation_answers.h"
#include "pcpeer.h"
#include "prjbuild.h"
#include "sector_flash_store.h"
#include "test_board.h"

namespace {

using Bytes = prjbuild::Bytes;

constexpr uint32_t kFlashBytes = 2u << 20;
constexpr size_t kImageBytes = 0x10000;

const std::map<int, const char*> kCodeNames = {
    {128, "done"},        {129, "error"},        {130, "op started"}, {131, "data address"},
    {132, "data wanted"}, {133, "data follows"}, {134, "config"},     {135, "project list"},
    {138, "text info"},   {139, "text"},         {145, "progress"}};

void Print(const pcpeer::MessageRecord& r) {
    const auto name = kCodeNames.find(r.Code);
    std::printf("  <- %3d/%-5d %-13s \"%s\"\n", r.Code, r.Value,
                name == kCodeNames.end() ? "" : name->second, r.TextString().c_str());
}

class Pc {
  public:
    explicit Pc(const std::string& root) : peer_(root) {}

    void Send(int id, int p1, int p2, const std::string& text, const char* what) {
        std::printf("\n-> command %d (%d, %d, \"%s\"): %s\n", id, p1, p2, text.c_str(), what);
        peer_.SendCommand(id, p1, p2, text);
    }
    std::optional<pcpeer::MessageRecord> Record() {
        auto r = peer_.ReceiveRecord(10000);
        if (r) Print(*r);
        return r;
    }
    void Records(int count) {
        for (int i = 0; i < count; ++i) Record();
    }
    Bytes Data(size_t count) {
        Bytes data(count);
        data.resize(peer_.ReceiveData(data, 20000));
        std::printf("  <= %zu bytes of data\n", data.size());
        return data;
    }
    // The records of one run, answering data requests from the buffer, until its end.
    void Run(int index, const Bytes& buffer) {
        OperationAnswers answers(peer_, buffer, index);
        int progress = -1;
        while (auto r = peer_.ReceiveRecord(20000)) {
            if (r->Code == 145) {
                progress = r->Value;  // shown once, when the next record comes
                continue;
            }
            if (progress >= 0) std::printf("  <- 145 progress up to %d %%\n", progress);
            progress = -1;
            Print(*r);
            const OperationAnswers::Answer answer = answers.Take(*r);
            if (r->Code == 132)
                std::printf("  => %zu bytes from buffer address 0x%llx\n", answer.sent,
                            static_cast<unsigned long long>(answers.Address()));
            if (r->Code == 133 || r->Code == 134)
                std::printf("  <= %zu bytes of data\n", answer.received.size());
            if (answer.sameAsBuffer)
                std::printf("     %s\n", *answer.sameAsBuffer ? "equal to the buffer"
                                                              : "differ from the buffer");
            if (r->Code == 134) {
                const Bytes& block = answer.received;
                std::printf("     ConfigBlock:");
                for (size_t i = 0; i < 5 && i < block.size(); ++i) std::printf(" %02X", block[i]);
                std::printf(
                    " (user byte, read protection, write protection, OTP locks, "
                    "option bits)\n");
            }
            if (answers.Ends(*r)) break;
        }
        // The program reports its end before the control program has shown the result.
        for (int i = 0; i < 200 && peer_.Leds()[0] == 1; ++i) usleep(10 * 1000);
        usleep(50 * 1000);
    }
    void Panel() {
        const auto lines = peer_.LcdLines();
        const auto leds = peer_.Leds();
        std::printf("  LCD +--------------------+\n");
        for (const auto& line : lines) std::printf("      |%s|\n", line.c_str());
        std::printf("      +--------------------+  LEDs busy %d fail %d pass %d\n", leds[0],
                    leds[1], leds[2]);
    }
    pcpeer::Peer& Peer() { return peer_; }

  private:
    pcpeer::Peer peer_;
};

}  // namespace

int main(int argc, char** argv) {
    const std::string appPath = argc > 1 ? argv[1] : APP_PATH;
    const std::string programPath = argc > 2 ? argv[2] : DUALBANK_PATH;
    // Bare: app brings the board up itself. Kept, for its console and the chip's memory.
    TestBoard board({.target = "cortexm-swd",
                     .preset = "m4-dual-2m",
                     .description = "settings.version = 1.00;demo\n",
                     .bare = true});
    board.Keep();
    const std::string& root = board.Root();
    std::printf("simulated board in %s, a dual-bank Cortex-M (2 MiB flash) in the socket\n",
                root.c_str());

    const pid_t app = fork();
    if (app == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        const int console = open((root + "/console.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(console, 1);
        execl(appPath.c_str(), "app", nullptr);
        _exit(127);
    }
    Pc pc(root);
    usleep(200 * 1000);
    std::printf("\napp started: the start-up screen\n");
    pc.Panel();

    pc.Send(1, 1, 1, "", "choose remote mode");
    pc.Records(6);
    pc.Panel();

    const prjbuild::Project project =
        DualBankProject(programPath, {.deviceName = "CORTEXM-2M",
                                      .description = "dual-bank Cortex-M, 2 MiB flash",
                                      .imageBytes = kImageBytes,
                                      .imageSeed = 2026,
                                      .otpSeed = 7});
    const Bytes file = prjbuild::Build(project);
    const Bytes& buffer = project.buffers[0];
    pc.Send(6, 0, int(file.size()), "cortexm.prj",
            "store the project (program, SWD image, buffers) on the SD card");
    pc.Records(1);
    pc.Peer().SendData(file, 20000);
    std::printf("  => %zu bytes of project file\n", file.size());
    pc.Records(1);
    pc.Send(8, 3, 0, "cortexm.prj", "check the stored project");
    pc.Records(1);
    pc.Send(8, 0, 0, "", "list the projects");
    if (auto r = pc.Record()) {
        const Bytes list = pc.Data(size_t(r->Value));
        std::printf("     \"%s\"\n", std::string(list.begin(), list.end()).c_str());
    }
    pc.Send(7, 0, 0, "cortexm.prj", "select it");
    pc.Records(1);
    const Bytes names = pc.Data(360);
    std::printf("     operations: \"%s\"\n", reinterpret_cast<const char*>(names.data()));
    pc.Records(1);
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    pc.Send(2, 1, int(sizeof project.param), "", "send the parameter block");
    pc.Peer().SendData({par, sizeof project.param});

    pc.Send(4, 0, 0, "", "run AUTO (ReadId, Erase, BlankCk, Program, Verify)");
    pc.Run(0, buffer);
    pc.Panel();
    pc.Send(4, 4, 0, "", "run Verify");
    pc.Run(4, buffer);
    pc.Send(3, 0, 0, "read", "run Read by name (data, then the ConfigBlock)");
    pc.Run(3, buffer);
    pc.Send(4, 1, 0, "", "run ReadId");
    pc.Run(1, buffer);
    pc.Panel();

    pc.Send(40, 0, 0, "", "end the control program");
    int status = 0;
    waitpid(app, &status, 0);
    std::printf("\napp ended with status %d; its console is in %s/console.txt\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, root.c_str());

    Bytes chip = prjbuild::ReadFile(root + "/.board/cortexm-swd.mem");
    bool holds = chip.size() == sim::swd::SectorFlashStoreBytes(kFlashBytes);
    if (holds) {
        sim::swd::SectorFlashStore store(chip, kFlashBytes);
        holds = std::equal(buffer.begin(), buffer.end(), store.Flash().begin());
    }
    std::printf("the chip's flash at 0x08000000: %s the %zu-byte buffer\n",
                holds ? "holds" : "does NOT hold", buffer.size());
    return holds ? 0 : 1;
}

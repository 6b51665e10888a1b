// The remote road on a fresh simulated board, shown as a PC sees it: app starts, the PC
// chooses remote mode, stores a project on the SD card, checks, lists and selects it, runs the
// AUTO sequence and single operations, and the board's LCD and LEDs are shown after each step.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "board_setup.h"
#include "pcpeer.h"
#include "prjbuild.h"

namespace {

using Bytes = prjbuild::Bytes;

const std::map<int, const char*> kCodeNames = {
    {128, "done"},        {129, "error"},        {130, "op started"}, {131, "data address"},
    {132, "data wanted"}, {133, "data follows"}, {134, "config"},     {135, "project list"},
    {138, "text info"},   {139, "text"},         {145, "progress"}};

void Print(const pcpeer::MessageRecord& r) {
    const auto name = kCodeNames.find(r.Code);
    std::printf("  <- %3d/%-4d %-13s \"%s\"\n", r.Code, r.Value,
                name == kCodeNames.end() ? "" : name->second, r.TextString().c_str());
}

// Holds the PC's end of the link. Send does not wait for an answer, so the caller must fetch the
// records and data a command brings before sending the next one, or they are printed under the
// wrong command.
class Demo {
  public:
    explicit Demo(const std::string& root) : peer_(root) {}

    void Send(int id, int p1, int p2, const std::string& text, const char* what) {
        std::printf("\n-> command %d (%d, %d, \"%s\"): %s\n", id, p1, p2, text.c_str(), what);
        peer_.SendCommand(id, p1, p2, text);
    }
    void Records(int count) {
        for (int i = 0; i < count; ++i)
            if (auto r = peer_.ReceiveRecord(5000)) Print(*r);
    }
    Bytes Data(size_t count) {
        Bytes data(count);
        data.resize(peer_.ReceiveData(data, 10000));
        std::printf("  <= %zu bytes of data\n", data.size());
        return data;
    }
    // Pumps records of a run, answering data requests from the buffer, until the run's end.
    void Run(int index, const Bytes& buffer) {
        const std::string label = std::to_string(index);
        int64_t address = 0;
        int progress = -1;
        // A receive that yields no record ends the loop too, so a silent board does not hold the
        // demo here.
        while (auto r = peer_.ReceiveRecord(10000)) {
            if (r->Code == 145) {
                progress = r->Value;  // shown once, at the end of the run
                continue;
            }
            // -1 means that no progress is pending. Values 10, 50 and 100 in a row give one line,
            // "up to 100 %", ahead of the next record of another code.
            if (progress >= 0) {
                std::printf("  <- 145 progress up to %d %%\n", progress);
                progress = -1;
            }
            Print(*r);
            // The address comes as hexadecimal text, "400" being 1024, and applies to later 132
            // and 133 records until another 131 replaces it.
            if (r->Code == 131) address = std::strtoll(r->Text, nullptr, 16);
            if (r->Code == 132) {
                const size_t n = size_t(r->Value);
                peer_.SendData({buffer.data() + address, n});
                std::printf("  => %zu bytes from buffer address 0x%llx\n", n,
                            static_cast<unsigned long long>(address));
            }
            if (r->Code == 133) {
                const Bytes data = Data(size_t(r->Value));
                std::printf("     first bytes:");
                for (size_t i = 0; i < data.size() && i < 8; ++i) std::printf(" %02X", data[i]);
                std::printf("%s\n", data == Bytes(buffer.begin() + address,
                                                  buffer.begin() + address + data.size())
                                        ? "  (equal to the buffer)"
                                        : "  (differ from the buffer)");
            }
            // An end record of value 2 counts only with this run's own index as its text: under
            // AUTO, index 0, the end of step "5" leaves the loop running until "0" arrives. Value
            // 3, a cancel, and code 129 end it whatever the text.
            if ((r->Code == 128 &&
                 (r->Value == 3 || (r->Value == 2 && r->TextString() == label))) ||
                r->Code == 129)
                break;
        }
        // The program reports its end before the control program has shown the result.
        for (int i = 0; i < 200 && peer_.Leds()[0] == 1; ++i) usleep(10 * 1000);
    }
    // Shows the LCD and LEDs as they are at this moment, without waiting. After a run that is
    // normally the result, since Run first polls the busy LED for up to 2 seconds.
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
    const std::string probePath = argc > 2 ? argv[2] : PROBE_PATH;
    // mkdtemp writes the unique name over the X's in place, so root cannot be const and holds the
    // real directory after that call.
    std::string root = (std::filesystem::temp_directory_path() / "app-demo-XXXXXX").string();
    if (!mkdtemp(root.data())) return 2;
    sim::PrepareBoard(root, "settings.version = 1.00;demo\n");
    std::printf("simulated board in %s\n", root.c_str());

    const pid_t app = fork();
    if (app == 0) {
        setenv("BOARD_SIM_ROOT", root.c_str(), 1);
        const int console = open((root + "/console.txt").c_str(), O_WRONLY | O_CREAT, 0644);
        dup2(console, 1);
        execl(appPath.c_str(), "app", nullptr);
        // Reached only when execl fails. _exit skips the flush of the stdio buffers inherited from
        // the parent, which would write the parent's pending output a second time.
        _exit(127);
    }
    Demo demo(root);
    usleep(200 * 1000);
    std::printf("\napp started: the start-up screen\n");
    demo.Panel();

    demo.Send(1, 1, 1, "", "choose remote mode");
    // Entering remote mode brings six opening records; all are taken here so that none is left to
    // mix with the store command's reply.
    demo.Records(6);
    demo.Panel();

    prjbuild::Project project;
    // The digits of autoSeq are places in opNames counted from 1: 4 is BlankCheck, 5 is Erase and
    // 1 is Program.
    project.param = prjbuild::MakeParam({.deviceName = "PROBE",
                                         .description = "demo chip",
                                         .opNames = "Program,Read,Verify,BlankCheck,Erase",
                                         .autoSeq = "451"});
    // Addresses 0 to 4095 match the 4096-byte pattern below. Run slices that buffer by the
    // addresses the board names, so area and buffer must change together.
    project.param.AreaStart[0] = 0;
    project.param.AreaLength[0] = 4096;
    project.param.AreaEnd[0] = 4095;
    project.algo = prjbuild::ReadFile(probePath);
    project.buffers.push_back(prjbuild::Pattern(4096, 7));
    const Bytes file = prjbuild::Build(project);
    const Bytes& buffer = project.buffers[0];

    // The size goes ahead in the command; one record gives the go-ahead before the data, another
    // the outcome after it.
    demo.Send(6, 0, int(file.size()), "demo.prj", "store a project on the SD card");
    demo.Records(1);
    demo.Peer().SendData(file, 20000);
    std::printf("  => %zu bytes of project file\n", file.size());
    demo.Records(1);
    demo.Send(8, 3, 0, "demo.prj", "check the stored project");
    demo.Records(1);
    demo.Send(8, 0, 0, "", "list the projects");
    if (auto r = demo.Peer().ReceiveRecord(5000)) {
        Print(*r);
        const Bytes list = demo.Data(size_t(r->Value));
        std::printf("     \"%s\"\n", std::string(list.begin(), list.end()).c_str());
    }
    demo.Send(7, 0, 0, "demo.prj", "select it");
    demo.Records(1);
    const Bytes names = demo.Data(360);
    std::printf("     operations: \"%s\"\n", reinterpret_cast<const char*>(names.data()));
    demo.Records(1);
    // Command 4 needs the parameter block on the board, and selecting a project does not put it
    // there.
    const auto* par = reinterpret_cast<const uint8_t*>(&project.param);
    demo.Send(2, 1, int(sizeof project.param), "", "send the parameter block");
    demo.Peer().SendData({par, sizeof project.param});

    demo.Send(4, 0, 0, "", "run AUTO (BlankCheck, Erase, Program)");
    demo.Run(0, buffer);
    demo.Panel();
    demo.Send(4, 3, 0, "", "run Verify");
    demo.Run(3, buffer);
    demo.Send(3, 0, 0, "read", "run Read by name");
    // The end record carries the index even when the run was started by name, and Read is second
    // in opNames.
    demo.Run(2, buffer);
    demo.Panel();

    // Without this command the app would go on running and waitpid would block.
    demo.Send(40, 0, 0, "", "end the control program");
    int status = 0;
    waitpid(app, &status, 0);
    std::printf("\napp ended with status %d; its console is in %s/console.txt\n",
                WIFEXITED(status) ? WEXITSTATUS(status) : -1, root.c_str());
    return 0;
}

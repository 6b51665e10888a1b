// The demo of the framework on the simulated board: the probe program runs a few jobs on a
// fresh board, first with a PC on the USB link (its records and data blocks are printed), then
// standalone from a project file on the card (the LCD is printed).
#include <cstdio>
#include <cstring>
#include <string>

#include "probe_run.h"
#include "project_file.h"

namespace {

const char* CodeName(int code) {
    switch (code) {
        case 128:
            return "done";
        case 130:
            return "operation started";
        case 131:
            return "next data address";
        case 132:
            return "data wanted";
        case 133:
            return "data follows";
        case 134:
            return "ConfigBlock follows";
        case 139:
            return "message text";
        case 145:
            return "progress";
        default:
            return "";
    }
}

void PrintRecords(const ProbeResult& r) {
    std::string progress;
    for (const std::string& rec : r.records) {
        const int code = std::stoi(rec);
        const size_t v = rec.find('/') + 1, t = rec.find('/', v) + 1;
        const std::string value = rec.substr(v, t - v - 1), text = rec.substr(t);
        if (code == 145) {
            progress += (progress.empty() ? "" : " ") + value + "%";
            continue;
        }
        if (!progress.empty()) {
            std::printf("    145 %-20s %s\n", CodeName(145), progress.c_str());
            progress.clear();
        }
        std::printf("    %d %-20s value %-5s \"%s\"\n", code, CodeName(code), value.c_str(),
                    text.c_str());
    }
    for (const Bytes& block : r.blocks) {
        std::printf("    data block of %zu bytes:", block.size());
        for (size_t i = 0; i < block.size() && i < 16; ++i) std::printf(" %02X", block[i]);
        std::printf("%s\n", block.size() > 16 ? " ..." : "");
    }
}

void Run(const ProbeBoard& board, const char* title, const ProbeRun& run) {
    std::printf("\n== %s: algo %s %s %s\n", title, run.project.c_str(), run.op.c_str(),
                run.tags.c_str());
    const ProbeResult r = RunProbe(board, run);
    PrintRecords(r);
    std::printf("    exit status %d", r.status);
    const std::string failinfo = board.ReadText("/tmp/failinfo");
    if (r.status == 1) std::printf(", /tmp/failinfo: %s", failinfo.c_str());
    std::printf("\n");
}

void PrintLcd(const ProbeBoard& board) {
    std::printf("    LCD:\n    +--------------------+\n");
    for (const std::string& line : pcpeer::Peer(board.Root()).LcdLines())
        std::printf("    |%-20s|\n", line.c_str());
    std::printf("    +--------------------+\n");
}

}  // namespace

int main() {
    ProbeBoard board;
    std::printf("simulated board at %s\n", board.Root().c_str());

    ParamBlock p = ProbeParam("413", 0x100, 64);
    p.BlankRetry = (5 << 1) | 1;  // blank-check retry with Erase in between
    p.ParamWords[0] = 0x1234;
    p.ParamWords[1] = 0x00AB;
    p.ParamWords[2] = 0x00CD;
    for (int i = 0; i < 64; ++i) p.ConfigBlock[i] = static_cast<uint8_t>(0xF0 + i);
    board.WriteParam(p);
    board.SetChip(true);

    Run(board, "remote AUTO: BlankCheck (retried after Erase), Program, Verify", {.op = "0"});
    Run(board, "remote Read", {.op = "2"});
    Run(board, "remote ReadConfig", {.op = "6"});
    Run(board, "remote failure", {.op = "7"});

    std::vector<Bytes> buffers{Bytes(0x200, 0x5A)};
    board.Write("/tmp/mmc/demo.prj", BuildProjectFile(ProbeParam("51", 0x20, 0x100), buffers));
    Run(board, "standalone AUTO from the project file: Erase, Program",
        {.project = "demo.prj", .op = "0", .tags = "_m2_"});
    PrintLcd(board);
    return 0;
}

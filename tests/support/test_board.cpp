#include "test_board.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "board_tool.h"

namespace {

std::string Description(const BoardSetup& setup) {
    std::string d;
    if (!setup.target.empty()) d += "target = " + setup.target + "\n";
    if (!setup.preset.empty()) d += "target.preset = " + setup.preset + "\n";
    if (!setup.state.empty()) d += "target.state = " + setup.state + "\n";
    d += setup.description;
    if (!d.empty() && d.back() != '\n') d += '\n';
    return d;
}

std::string TraceLines(const BoardSetup& setup) {
    if (setup.trace.empty()) return "";
    std::string lines;
    for (const std::string& line : setup.trace) lines += (lines.empty() ? "" : ", ") + line;
    return "trace.file = " + setup.traceFile + "\ntrace.lines = " + lines + "\n";
}

std::string Prefix(const BoardSetup& setup) {
    const std::string name = !setup.target.empty() ? "board-" + setup.target
                             : setup.bare          ? "board-bare"
                                                   : "board";
    return (std::filesystem::temp_directory_path() / name).string();
}

}  // namespace

TestBoard::TestBoard(const BoardSetup& setup)
    : BoardFiles(Prefix(setup), Description(setup) + (setup.bare ? TraceLines(setup) : "")),
      traceFile_(setup.traceFile) {
    if (setup.bare) {
        if (setup.fpga.empty()) return;
        std::fprintf(stderr, "sandbox %s: a bare board holds no FPGA image\n", Root().c_str());
        std::exit(2);
    }
    std::vector<std::string> argv{BOARD_BRINGUP};
    if (!setup.fpga.empty()) argv.push_back(setup.fpga);
    RunBoardTool(Root(), argv, "the bring-up failed", true);
    // The trace starts with the programs the test runs, not with the bring-up's port writes.
    Describe(TraceLines(setup));
}

void TestBoard::Describe(const std::string& lines) const {
    if (!lines.empty()) WriteText("/.board/board.conf", ReadText("/.board/board.conf") + lines);
}

std::string TestBoard::TraceOf(int pid) const {
    const std::filesystem::path file(traceFile_);
    std::filesystem::path traced = file.parent_path() / file.stem();
    traced += "." + std::to_string(pid) + file.extension().string();
    return Host(traced.string());
}

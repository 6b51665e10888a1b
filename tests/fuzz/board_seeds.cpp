// fuzz_board_seeds DIR: the seeds of the board-side fuzz targets as the tests' boards have
// them. Each description makes a fresh bare test board; its settings file goes
// to DIR/settings and its kernel command line to DIR/ispsn.
#include <cstdio>
#include <filesystem>
#include <string>

#include "test_board.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_board_seeds DIR\n");
        return 2;
    }
    namespace fs = std::filesystem;
    const fs::path out = argv[1];
    fs::create_directories(out / "settings");
    fs::create_directories(out / "ispsn");
    const char* descriptions[] = {
        "board.hwversion = 0\n",
        "board.hwversion = 1\nsettings.loglevel = 1\nsettings.options = 1\n",
        ("board.hwversion = 2\nsettings.cip = 192.168.100.200\nsettings.sip = 10.0.0.1\n"
         "settings.spt = 65535\n"),
        "board.ispsn = CX0001\n",
        "board.ispsn = T1000123002501\n",
        "board.cmdline = console=ttySAC0 ispsn=T100012300250101D quiet\n",
    };
    int n = 0;
    for (const char* description : descriptions) {
        const TestBoard board({.description = description, .bare = true});
        const std::string name = std::to_string(n++);
        fs::copy_file(board.Host("/tmp/isp/sys/syssetting"), out / "settings" / name,
                      fs::copy_options::overwrite_existing);
        fs::copy_file(board.Host("/proc/cmdline"), out / "ispsn" / name,
                      fs::copy_options::overwrite_existing);
    }
    return 0;
}

#include "board_setup.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>

#include "description_text.h"
#include "sandbox.h"

namespace sim {
namespace {

constexpr const char* kDirs[] = {"/tmp", "/tmp/isp", "/tmp/isp/sys", "/tmp/mmc", "/dev", "/proc"};

void ParseInto(std::map<std::string, std::string>& out, const std::string& text) {
    std::istringstream in(text);
    ParseDescription(in, out);
}

std::string Get(const std::map<std::string, std::string>& d, const std::string& key,
                const std::string& fallback = "") {
    auto it = d.find(key);
    return it == d.end() || it->second.empty() ? fallback : it->second;
}

long GetInt(const std::map<std::string, std::string>& d, const std::string& key, long fallback) {
    std::string v = Get(d, key);
    return v.empty() ? fallback : std::strtol(v.c_str(), nullptr, 0);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) Fatal("cannot write " + path);
}

void PutText(uint8_t* field, const std::string& text) {
    std::memcpy(field, text.data(), text.size() < 15 ? text.size() : 15);
}

// The 76-byte settings record (layout of the framework's SysSetting).
std::string SettingsRecord(const std::map<std::string, std::string>& d) {
    uint8_t rec[76] = {};
    auto put32 = [&](int at, long v) {
        for (int i = 0; i < 4; ++i) rec[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    put32(0, GetInt(d, "settings.loglevel", 0));
    put32(4, GetInt(d, "settings.spt", 9100));
    rec[9] = static_cast<uint8_t>(GetInt(d, "settings.options", 0));
    PutText(rec + 12, Get(d, "settings.version", "1.00;sim"));
    PutText(rec + 28, Get(d, "settings.cip", "127.0.0.2"));
    PutText(rec + 44, Get(d, "settings.sip", "127.0.0.1"));
    return std::string(reinterpret_cast<char*>(rec), sizeof rec);
}

}  // namespace

std::string DefaultIspsn(int hwVersion) {
    static const char* const kSuffix[] = {"", "A", "D"};
    return std::string("T100012300250101") +
           kSuffix[hwVersion >= 0 && hwVersion <= 2 ? hwVersion : 1];
}

std::string PartitionsText(bool readable, bool partition, long blocks) {
    std::ostringstream out;
    out << "major minor  #blocks  name\n\n";
    out << "  31        0       2048 mtdblock0\n";
    if (readable) {
        char line[80];
        snprintf(line, sizeof line, " 179        0 %10ld mmcblk0\n", blocks);
        out << line;
        if (partition) {
            snprintf(line, sizeof line, " 179        1 %10ld mmcblk0p1\n", blocks - 4096);
            out << line;
        }
    }
    return out.str();
}

std::map<std::string, std::string> ReadBoardDescription(const std::string& root) {
    std::ifstream in(root + "/.board/board.conf");
    std::map<std::string, std::string> d;
    ParseDescription(in, d);
    return d;
}

void PrepareBoard(const std::string& root, const std::string& description) {
    for (const char* dir : kDirs) mkdir((root + dir).c_str(), 0755);
    std::string boardDir = BoardDir(root);

    std::map<std::string, std::string> d;
    ParseInto(d, description);
    int hw = static_cast<int>(GetInt(d, "board.hwversion", 1));
    std::ostringstream conf;
    conf << "# board description (defaults first; later lines win)\n"
         << "board.hwversion = " << hw << "\n"
         << "time.scale = 0\n"
         << "sd.present = 1\nsd.partition = 1\nsd.blocks = " << kDefaultSdBlocks << "\n"
         << description << "\n";
    WriteFile(boardDir + "/board.conf", conf.str());
    d = ReadBoardDescription(root);

    std::string cmdline = Get(d, "board.cmdline");
    if (cmdline.empty())
        cmdline = "console=ttySAC0,115200 root=/dev/mtdblock2 init=/linuxrc ispsn=" +
                  Get(d, "board.ispsn", DefaultIspsn(hw));
    WriteFile(root + "/proc/cmdline", cmdline + "\n");

    bool present = GetInt(d, "sd.present", 1) != 0;
    bool locked = GetInt(d, "sd.locked", Get(d, "sd.password").empty() ? 0 : 1) != 0;
    WriteFile(root + "/proc/partitions",
              PartitionsText(present && !locked, GetInt(d, "sd.partition", 1) != 0,
                             GetInt(d, "sd.blocks", kDefaultSdBlocks)));

    std::string settings = root + "/tmp/isp/sys/syssetting";
    struct stat st {};
    if (stat(settings.c_str(), &st) != 0) WriteFile(settings, SettingsRecord(d));
}

}  // namespace sim

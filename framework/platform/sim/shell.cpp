// The board's shell commands, interpreted inside the sandbox. Every command line is appended
// to "$ROOT/.board/shell.log". Results are those of system(): 0, or an exit status of 1 in
// the high byte on failure (127 for a command the board's programs do not use).
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform.h"
#include "sandbox.h"
#include "sim.h"
#include "trace.h"

namespace plat {
namespace {

namespace fs = std::filesystem;
constexpr int kOk = 0, kFailed = 1 << 8, kUnknown = 127 << 8;

std::vector<std::string> Words(const std::string& line) {
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    char quote = 0;
    for (char c : line) {
        if (quote) {
            if (c == quote)
                quote = 0;
            else
                word += c;
        } else if (c == '"' || c == '\'') {
            quote = c;
            inWord = true;
        } else if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else if (c == ';') {
            if (inWord) words.push_back(word);
            words.push_back(";");
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord) words.push_back(word);
    return words;
}

// Splits leading options ("-r", "-rf") from the operands.
struct Args {
    std::string flags;
    std::vector<std::string> operands;
};
Args Parse(const std::vector<std::string>& words) {
    Args a;
    size_t i = 1;
    for (; i < words.size() && words[i].size() > 1 && words[i][0] == '-'; ++i)
        a.flags += words[i].substr(1);
    for (; i < words.size(); ++i) a.operands.push_back(words[i]);
    return a;
}

bool Has(const Args& a, char flag) {
    return a.flags.find(flag) != std::string::npos;
}

int Mknod(const std::vector<std::string>& w) {
    if (w.size() != 5 || (w[2] != "c" && w[2] != "b")) return kFailed;
    for (int i = 3; i < 5; ++i)
        if (w[i].empty() || w[i].find_first_not_of("0123456789") != std::string::npos)
            return kFailed;
    std::string host = sim::InSandbox(w[1]);
    if (host.empty()) return kFailed;
    std::error_code ec;
    fs::create_directories(fs::path(host).parent_path(), ec);
    if (fs::exists(host, ec)) return kFailed;  // as mknod: "File exists"; the node stays
    std::ofstream(host) << w[2] << ' ' << w[3] << ' ' << w[4] << '\n';
    return kOk;
}

int Chmod(const std::vector<std::string>& w) {
    if (w.size() != 3) return kFailed;
    char* end = nullptr;
    long mode = strtol(w[1].c_str(), &end, 8);
    if (*end || mode < 0 || mode > 07777) return kFailed;
    std::string host = sim::InSandbox(w[2]);
    return (!host.empty() && chmod(host.c_str(), static_cast<mode_t>(mode)) == 0) ? kOk : kFailed;
}

int Copy(const std::vector<std::string>& w) {
    Args a = Parse(w);
    if (a.operands.size() != 2) return kFailed;
    bool recursive = Has(a, 'r') || Has(a, 'R');
    fs::path from = sim::InSandbox(a.operands[0]);
    fs::path to = sim::InSandbox(a.operands[1]);
    if (from.empty() || to.empty()) return kFailed;
    std::error_code ec;
    if (!fs::exists(from, ec)) return kFailed;
    bool dir = fs::is_directory(from, ec);
    if (dir && !recursive) return kFailed;
    if (fs::is_directory(to, ec)) to /= from.filename();
    auto options = fs::copy_options::overwrite_existing | fs::copy_options::copy_symlinks;
    if (dir) options |= fs::copy_options::recursive;
    fs::copy(from, to, options, ec);
    return ec ? kFailed : kOk;
}

int Remove(const std::vector<std::string>& w) {
    Args a = Parse(w);
    bool recursive = Has(a, 'r') || Has(a, 'R');
    bool force = Has(a, 'f');
    if (a.operands.empty()) return force ? kOk : kFailed;
    int result = kOk;
    for (const std::string& operand : a.operands) {
        std::string host = sim::InSandbox(operand);
        std::error_code ec;
        if (host.empty() || sim::NormalizeBoardPath(operand) == "/") {
            result = kFailed;
            continue;
        }
        fs::file_status st = fs::symlink_status(host, ec);
        if (!fs::exists(st)) {
            if (!force) result = kFailed;
            continue;
        }
        if (fs::is_directory(st) && !recursive) {
            result = kFailed;
            continue;
        }
        if (recursive)
            fs::remove_all(host, ec);
        else
            fs::remove(host, ec);
        if (ec) result = kFailed;
    }
    return result;
}

int RunOne(const std::vector<std::string>& w) {
    const std::string& cmd = w[0];
    if (cmd == "mknod") return Mknod(w);
    if (cmd == "mount" || cmd == "ifconfig" || cmd == "sync" || cmd == "umount") return kOk;
    if (cmd == "chmod") return Chmod(w);
    if (cmd == "cp") return Copy(w);
    if (cmd == "rm") return Remove(w);
    if (cmd == "reboot") {
        sim::FlushTrace();
        _exit(sim::kRebootExitStatus);
    }
    return kUnknown;
}

}  // namespace

int System(const char* command) {
    if (!command) return 1;  // as system(NULL): a shell is there
    sim::AppendBoardLog("shell.log", command);
    std::vector<std::string> words = Words(command);
    int result = kOk;
    std::vector<std::string> one;
    for (size_t i = 0; i <= words.size(); ++i) {
        if (i == words.size() || words[i] == ";") {
            if (!one.empty()) result = RunOne(one);
            one.clear();
        } else {
            one.push_back(words[i]);
        }
    }
    return result;
}

}  // namespace plat

#include "sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <vector>

#include "description_text.h"
#include "sim.h"

namespace sim {
namespace {

std::vector<std::string> SplitComponents(const std::string& path, bool& escaped) {
    std::vector<std::string> parts;
    escaped = false;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            if (parts.empty()) {
                escaped = true;
                return {};
            }
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        i = j + 1;
    }
    return parts;
}

bool Exists(const std::string& hostPath) {
    return access(hostPath.c_str(), F_OK) == 0;
}

// The entry of dir whose name equals name ignoring case, or name itself when none does.
std::string MatchIgnoringCase(const std::string& dir, const std::string& name) {
    DIR* d = opendir(dir.c_str());
    if (!d) return name;
    std::string found = name;
    while (dirent* e = readdir(d)) {
        if (strcasecmp(e->d_name, name.c_str()) == 0) {
            found = e->d_name;
            break;
        }
    }
    closedir(d);
    return found;
}

}  // namespace

std::string MapBoardPath(const std::string& root, const std::string& boardPath) {
    bool escaped = false;
    std::vector<std::string> parts = SplitComponents(boardPath, escaped);
    if (escaped) return "";
    std::string host = root;
    bool onCard = parts.size() >= 2 && parts[0] == "tmp" && parts[1] == "mmc";
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next = host + "/" + parts[i];
        if (onCard && i >= 2 && !Exists(next))
            next = host + "/" + MatchIgnoringCase(host, parts[i]);
        host = std::move(next);
    }
    return parts.empty() ? root + "/" : host;
}

std::string NormalizeBoardPath(const std::string& boardPath) {
    bool escaped = false;
    std::vector<std::string> parts = SplitComponents(boardPath, escaped);
    if (escaped) return "";
    std::string path;
    for (const std::string& p : parts) path += "/" + p;
    return path.empty() ? "/" : path;
}

std::string BoardDir(const std::string& root) {
    std::string dir = root + "/.board";
    if (mkdir(dir.c_str(), 0755) != 0 && errno != EEXIST) Fatal("cannot make " + dir);
    return dir;
}

void Fatal(const std::string& message) {
    std::string line = "simulated board: " + message + "\n";
    (void)!write(2, line.data(), line.size());
    _exit(125);
}

std::span<uint8_t> MapFileShared(const std::string& hostPath, size_t size, uint8_t fill,
                                 const MapInit& init) {
    int fd = open(hostPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) Fatal("cannot open " + hostPath + ": " + strerror(errno));
    flock(fd, LOCK_EX);
    struct stat st {};
    fstat(fd, &st);
    bool fresh = static_cast<size_t>(st.st_size) != size;
    if (fresh && ftruncate(fd, 0) == 0 && ftruncate(fd, static_cast<off_t>(size)) != 0)
        Fatal("cannot size " + hostPath);
    void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) Fatal("cannot map " + hostPath + ": " + strerror(errno));
    std::span<uint8_t> bytes(static_cast<uint8_t*>(p), size);
    if (fresh && fill != 0) memset(p, fill, size);
    if (init) init(bytes, fresh);
    flock(fd, LOCK_UN);
    close(fd);
    return bytes;
}

std::string PerProcessPath(const std::string& boardPath) {
    if (boardPath.empty()) return "";
    std::string host = InSandbox(boardPath);
    if (host.empty()) return "";
    size_t slash = host.rfind('/');
    size_t dot = host.rfind('.');
    std::string pid = std::to_string(getpid());
    if (dot == std::string::npos || dot < slash) return host + "." + pid;
    return host.substr(0, dot) + "." + pid + host.substr(dot);
}

void AppendBoardLog(const std::string& name, const std::string& line) {
    std::string path = BoardDir(Root()) + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    std::string text = line + "\n";
    (void)!write(fd, text.data(), text.size());
    close(fd);
}

// ---- sim.h --------------------------------------------------------------------------------

const std::string& Root() {
    static const std::string root = [] {
        const char* env = getenv("BOARD_SIM_ROOT");
        if (!env || !*env)
            Fatal(
                "BOARD_SIM_ROOT is not set; point it at the sandbox directory that stands in "
                "for the board's \"/\"");
        std::string r = env;
        while (r.size() > 1 && r.back() == '/') r.pop_back();
        struct stat st {};
        if (stat(r.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
            Fatal("BOARD_SIM_ROOT " + r + " is not a directory");
        return r;
    }();
    return root;
}

std::string InSandbox(const std::string& boardPath) {
    return MapBoardPath(Root(), boardPath);
}

namespace {
struct BoardConf {
    std::mutex lock;
    std::map<std::string, std::string> values;
    timespec mtime{};
    off_t size = -1;
    bool loaded = false;
};
}  // namespace

std::string BoardParam(const std::string& key, const std::string& fallback) {
    static BoardConf conf;
    std::lock_guard guard(conf.lock);
    std::string path = Root() + "/.board/board.conf";
    struct stat st {};
    bool present = stat(path.c_str(), &st) == 0;
    // Timestamps are coarse: a rewrite within one tick shows in the size, mostly.
    if (!conf.loaded || !present || st.st_mtim.tv_sec != conf.mtime.tv_sec ||
        st.st_mtim.tv_nsec != conf.mtime.tv_nsec || st.st_size != conf.size) {
        conf.values.clear();
        conf.mtime = present ? st.st_mtim : timespec{};
        conf.size = present ? st.st_size : -1;
        conf.loaded = true;
        std::ifstream in(path);
        ParseDescription(in, conf.values);
    }
    auto it = conf.values.find(key);
    return it == conf.values.end() ? fallback : it->second;
}

long BoardParamInt(const std::string& key, long fallback) {
    std::string v = BoardParam(key);
    if (v.empty()) return fallback;
    char* end = nullptr;
    long n = strtol(v.c_str(), &end, 0);
    return (end && *end == '\0') ? n : fallback;
}

std::vector<std::string> BoardParamList(const std::string& key) {
    std::vector<std::string> items;
    const std::string list = BoardParam(key);
    size_t i = 0;
    while (i < list.size()) {
        size_t j = list.find(',', i);
        if (j == std::string::npos) j = list.size();
        size_t b = list.find_first_not_of(' ', i);
        if (b < j) items.push_back(list.substr(b, list.find_last_not_of(' ', j - 1) - b + 1));
        i = j + 1;
    }
    return items;
}

std::span<uint8_t> MapShared(const std::string& name, size_t size, uint8_t fill) {
    return MapFileShared(BoardDir(Root()) + "/" + name, size, fill);
}

}  // namespace sim

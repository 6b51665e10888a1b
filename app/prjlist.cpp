#include "prjlist.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "app_state.h"
#include "framework/hostlink.h"
#include "framework/params.h"
#include "framework/windows.h"
#include "group.h"
#include "platform.h"
#include "records.h"
#include "store.h"

namespace {

struct Head {
    PrjHeader head{};
    PrjInfo info{};
    ParamBlock param{};
};

// Reads the head blocks of a card file; false (with its console line) when it cannot.
bool ReadProject(const char* name, Head& h, long long& size, const char* noStat,
                 const char* noOpen) {
    const std::string path = CardPath(name);
    struct stat st {};
    if (plat::Stat(path.c_str(), &st) != 0) {
        Console("%s", noStat);
        return false;
    }
    FILE* f = plat::Fopen(path.c_str(), "r+b");
    if (!f) {
        Console("%s", noOpen);
        return false;
    }
    (void)std::fread(&h.head, sizeof h.head, 1, f);
    (void)std::fread(&h.info, sizeof h.info, 1, f);
    (void)std::fread(&h.param, sizeof h.param, 1, f);
    std::fclose(f);
    size = st.st_size;
    return true;
}

std::string Entry(const char* name, const Head& h, long long size, const char* group) {
    const char* block = reinterpret_cast<const char*>(&h.param);
    const std::string device(block, strnlen(block, sizeof h.param));
    const std::string description(h.param.Description,
                                  strnlen(h.param.Description, sizeof h.param.Description));
    char numbers[48];
    std::snprintf(numbers, sizeof numbers, ",%lld,%d,", size,
                  Chkprj(h.head, h.param, h.info, size));
    return std::string(name) + "," + device + "," + description + numbers + group + ";";
}

// Entries are appended while the text is at most kPrjListLimit long, and only whole.
void Append(std::string& text, const std::string& entry) {
    if (text.size() <= kPrjListLimit && text.size() + entry.size() <= kPrjListRoom) text += entry;
}

bool Listed(const std::string& text, const char* name) {
    const size_t first = text.find(name);
    return first == 0 || text.find(std::string(";") + name) != std::string::npos;
}

bool Named(const char* name, const char* lower, const char* upper) {
    return std::strstr(name, lower) || std::strstr(name, upper);
}

}  // namespace

std::string BuildPrjList() {
    std::string text;
    DIR* dir = plat::OpenDir("/tmp/mmc");
    if (!dir) return text;
    while (const dirent* entry = readdir(dir)) {
        if (IsDirectory("/tmp/mmc", entry) || !Named(entry->d_name, ".qgf", ".QGF")) continue;
        const int members = ReadGroup(entry->d_name);
        for (int i = 0; i < members; ++i) {
            Head h;
            long long size = 0;
            if (!ReadProject(GroupNames[i], h, size, "#D:stat prj\n", "#D:open prj\n")) continue;
            Append(text, Entry(GroupNames[i], h, size, entry->d_name));
        }
        Console("#D:G:%s\n", entry->d_name);
    }
    closedir(dir);
    dir = plat::OpenDir("/tmp/mmc");
    if (!dir) return text;
    while (const dirent* entry = readdir(dir)) {
        if (IsDirectory("/tmp/mmc", entry) || !Named(entry->d_name, ".prj", ".PRJ")) continue;
        if (Listed(text, entry->d_name)) continue;
        Head h;
        long long size = 0;
        if (!ReadProject(entry->d_name, h, size, "#SE:stat prj\n", "#SE:open prj\n")) continue;
        Append(text, Entry(entry->d_name, h, size, ""));
        Console("#D:%s\n", entry->d_name);
    }
    closedir(dir);
    return text;
}

void PrjLists() {
    const std::string text = BuildPrjList();
    SendCode(kMsgPrjList, int(text.size()));
    if (text.empty()) return;
    std::memcpy(GBufbaseAddr.Data(), text.data(), text.size());
    WriteDat(GBufbaseAddr.Data(), int(text.size()));
}

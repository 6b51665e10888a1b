#include "group.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"
#include "platform.h"
#include "store.h"

char GroupNames[kGroupMax][32] = {};
unsigned char GroupPos[kGroupMax] = {};
int GroupCount = 0;
int GroupOption = 0;

namespace {

int NumberAfterColon(const char* line) {
    const char* colon = std::strchr(line, ':');
    return colon ? std::atoi(colon + 1) : 0;
}

// The member name is its line without the final CR LF.
void TakeName(char* slot, const char* line) {
    size_t length = std::strlen(line);
    length = length >= 2 ? length - 2 : 0;
    std::snprintf(slot, 32, "%.*s", int(length), line);
}

}  // namespace

int ReadGroup(const char* name) {
    const std::string path = CardPath(name);
    FILE* f = plat::Fopen(path.c_str(), "r+");
    if (!f) {
        Console("#F:open grp\n");
        return -1;
    }
    char line[256] = {};
    auto next = [&] {
        line[0] = 0;
        return std::fgets(line, sizeof line, f) != nullptr;
    };
    int result = -1;
    if (next() && std::strstr(line, "Project Num:")) {
        const int count = NumberAfterColon(line);
        if (count < 1 || count > kGroupMax) {
            result = 0;
        } else if (next() && std::strstr(line, "Option:")) {
            GroupOption = NumberAfterColon(line);
            GroupCount = count;
            next();
            std::memset(GroupNames, 0, sizeof GroupNames);
            for (int i = 0; i < count; ++i) {
                next();
                next();
                TakeName(GroupNames[i], line);
                next();
                GroupPos[i] = static_cast<unsigned char>(std::atoi(line) - 1);
            }
            result = count;
            for (int i = 0; i < count; ++i) {
                const std::string member = CardPath(GroupNames[i]);
                struct stat st {};
                // A member name must stay a file of the card, like every name from the PC.
                if (!PcNameSafe(GroupNames[i]) || plat::Stat(member.c_str(), &st) != 0) {
                    Console("#E:%s not exist\n", member.c_str());
                    result = 0;
                    break;
                }
            }
        }
    }
    std::fclose(f);
    return result;
}

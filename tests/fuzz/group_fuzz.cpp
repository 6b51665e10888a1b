// A group file on the card as the control program reads it for a group run and for the PC's
// project list: whatever the file holds, ReadGroup answers -1, 0 or a member count of 1 to 32,
// and a group it takes names only project files of the card's own directory that exist, in
// any case of their letters as the card's lookup has it (the card holds m0.prj and m1.prj; a
// file of that name beside the card and one in a directory of it are there to be reached by a
// name that leaves the card). The list stays in its buffer.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "board_sandbox.h"
#include "group.h"
#include "platform.h"
#include "prjlist.h"
#include "store.h"

namespace {

void PutMembers() {
    static bool done = false;
    if (done) return;
    done = true;
    for (const char* path : {"/tmp/mmc/m0.prj", "/tmp/mmc/m1.prj", "/tmp/m0.prj"})
        fuzz::WriteBoardFile(path, reinterpret_cast<const uint8_t*>("prj"), 3);
    ::mkdir((fuzz::Board() + "/tmp/mmc/sub").c_str(), 0755);
    fuzz::WriteBoardFile("/tmp/mmc/sub/m0.prj", reinterpret_cast<const uint8_t*>("prj"), 3);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    PutMembers();
    fuzz::WriteBoardFile("/tmp/mmc/g.qgf", data, size);
    const int read = ReadGroup("g.qgf");
    if (read < -1 || read > kGroupMax) std::abort();
    if (read > 0) {
        if (GroupCount != read) std::abort();
        for (int i = 0; i < read; ++i) {
            const char* name = GroupNames[i];
            if (strnlen(name, sizeof GroupNames[i]) == sizeof GroupNames[i]) std::abort();
            struct stat st {};
            if (!PcNameSafe(name) ||
                plat::Stat(("/tmp/mmc/" + std::string(name)).c_str(), &st) != 0)
                std::abort();
        }
    }
    if (BuildPrjList().size() > kPrjListRoom) std::abort();
    return 0;
}

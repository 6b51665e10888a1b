// A project file on the card as the control program meets it: the head-block check, the
// PC's project list, the integrity check of command 8 and the selection that unpacks the
// program, the FPGA images and buffer 0 into the working files. Whatever the file holds, the
// check answers one of its codes and a selection that the check refused unpacks nothing.
#include <sys/stat.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app_state.h"
#include "board_sandbox.h"
#include "framework/driver.h"
#include "prjlist.h"
#include "store.h"

namespace {

constexpr char kName[] = "fuzz.prj";

off_t BoardFileSize(const char* path) {
    struct stat st {};
    return ::stat((fuzz::Board() + path).c_str(), &st) == 0 ? st.st_size : -1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::WriteBoardFile((std::string("/tmp/mmc/") + kName).c_str(), data, size);

    int check = -1;
    if (size >= kPrjSectionsOffset) {
        PrjHeader head;
        PrjInfo info;
        ParamBlock param;
        std::memcpy(&head, data, sizeof head);
        std::memcpy(&info, data + kPrjInfoOffset, sizeof info);
        std::memcpy(&param, data + kPrjParamOffset, sizeof param);
        check = Chkprj(head, param, info, int64_t(size));
        if (check < 0 || check > 3) std::abort();
    }
    (void)BuildPrjList();
    (void)CheckPrjFile(kName);

    for (const char* work : {"/tmp/algo", "/tmp/tmpbuf", "/tmp/fpga0", "/tmp/fpga1"})
        fuzz::WriteBoardFile(work, nullptr, 0);
    HwVersion = 1;
    std::strcpy(ProjectName, kName);
    const int selected = SelectPrj();
    if (selected != 0 && selected != -1 && selected != -3 && selected != -4) std::abort();
    if (selected == 0 && check != 0) std::abort();  // a refused or short head was taken
    if (selected != 0 && BoardFileSize("/tmp/algo") > 0) std::abort();
    return 0;
}

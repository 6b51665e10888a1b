// The ParamBlock as loaded from "/tmp/par" or from the project file, and its working values.
#include "framework/params.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>

#include "framework/driver.h"
#include "platform.h"

ParamBlock Param{};
PrjHeader PrjHead{};
PrjInfo PrjInf{};

int VccLevel, VppLevel, Vcc2Level;
int AuxByte1, AuxByte2, AuxByte3, SpeedClass, Fpga4Flag;
int32_t IdMaker, IdDevice, AuxWord1;
int64_t AreaStart[5], AreaEnd[5], AreaLength[5];
uint8_t ParamBytes[4];
int32_t ParamWords[4];
uint8_t ConfigBlock[64];

int PrjFd = -1;

namespace {

// Reads until count bytes or the end of the file; a short file leaves the rest untouched.
void ReadUpTo(int fd, void* into, size_t count) {
    auto* p = static_cast<uint8_t*>(into);
    while (count > 0) {
        const ssize_t n = plat::Read(fd, p, count);
        if (n <= 0) return;
        p += n;
        count -= static_cast<size_t>(n);
    }
}

}  // namespace

bool SafeProjectName(const char* name) {
    return name && name[0] && !std::strchr(name, '/') && !std::strstr(name, "..");
}

int InitAlg() {
    if (RemoteMode()) {
        const int fd = plat::Open("/tmp/par", O_RDWR);
        if (fd < 0) {
            std::printf("#E:cann't open par");
            return -1;
        }
        ReadUpTo(fd, &Param, sizeof Param);
        plat::Close(fd);
        return 0;
    }
    // The name comes from the command line: it must stay a file name on the card.
    if (!SafeProjectName(ProjectName)) {
        std::printf("#E:InitAlg bad project name\n");
        return -1;
    }
    char path[64];
    std::snprintf(path, sizeof path, "/tmp/mmc/%s", ProjectName);
    PrjFd = plat::Open(path, O_RDWR);
    if (PrjFd < 0) {
        PrjFd = -1;
        std::printf("#E:InitAlg open prj\n");
        return -1;
    }
    ReadUpTo(PrjFd, &PrjHead, sizeof PrjHead);
    ReadUpTo(PrjFd, &PrjInf, sizeof PrjInf);
    ReadUpTo(PrjFd, &Param, sizeof Param);
    return 0;
}

void LoadParams() {
    VccLevel = Param.VccLevel;
    VppLevel = Param.VppLevel;
    Vcc2Level = Param.Vcc2Level;
    IdMaker = Param.IdMaker;
    IdDevice = Param.IdDevice;
    AuxByte1 = Param.AuxByte1;
    AuxByte2 = Param.AuxByte2;
    AuxByte3 = Param.AuxByte3;
    for (int k = 0; k < 5; ++k) {
        AreaStart[k] = Param.AreaStart[k];
        AreaEnd[k] = Param.AreaEnd[k];
        AreaLength[k] = Param.AreaLength[k];
    }
    SpeedClass = Param.SpeedClass;
    AuxWord1 = Param.AuxWord1;
    Fpga4Flag = Param.Fpga4Flag;
    std::memcpy(ParamBytes, Param.ParamBytes, sizeof ParamBytes);
    std::memcpy(ParamWords, Param.ParamWords, sizeof ParamWords);
    std::memcpy(ConfigBlock, Param.ConfigBlock, sizeof ConfigBlock);
}

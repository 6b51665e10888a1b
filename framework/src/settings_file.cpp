// The settings file in its two layouts, and the empty working files of a job.
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "framework/bringup.h"
#include "framework/driver.h"
#include "platform.h"

SysSetting Setting;

namespace {

constexpr const char* kSettingPath = "/tmp/isp/sys/syssetting";
constexpr size_t kOldSettingSize = 60;

int32_t Le32(const uint8_t* p) {
    return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// The 60-byte layout kept five int32 words before the version text.
void ConvertOldLayout(const uint8_t* old, SysSetting& s) {
    std::memset(&s, 0, sizeof s);
    s.loglevel = Le32(old + 0);
    s.MassModel = old[4];
    s.Options = old[8];
    s.old10 = old[12];
    s.old11 = old[16];
    std::memcpy(s.Version, old + 20, sizeof s.Version);
}

// The texts come from a file another program wrote: each is cut to its field and terminated.
void TerminateTexts(SysSetting& s) {
    s.Version[sizeof s.Version - 1] = '\0';
    s.cip[sizeof s.cip - 1] = '\0';
    s.sip[sizeof s.sip - 1] = '\0';
}

bool CreateEmpty(const char* path, const char* errorLine) {
    int fd = plat::Open(path, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        printf("%s", errorLine);
        return false;
    }
    plat::Close(fd);
    return true;
}

}  // namespace

int InitSysFiles() {
    struct stat st {};
    off_t size = 0;
    if (plat::Stat(kSettingPath, &st) != 0)
        printf("#SE:stat prj\n");
    else
        size = st.st_size;

    FILE* f = plat::Fopen(kSettingPath, "r+b");
    if (!f) {
        printf("#E:cann't open syssetting\n");
        return -1;
    }
    std::memset(&Setting, 0, sizeof Setting);
    if (size == static_cast<off_t>(kOldSettingSize)) {
        uint8_t old[kOldSettingSize] = {};
        size_t got = fread(old, 1, sizeof old, f);
        (void)got;
        ConvertOldLayout(old, Setting);
    } else {
        size_t got = fread(&Setting, 1, sizeof Setting, f);
        (void)got;  // a shorter file leaves the rest zero
    }
    fclose(f);
    TerminateTexts(Setting);

    WriteBack = Setting.Options & 1;

    if (!CreateEmpty("/tmp/par", "#E:cann't open par\n")) return -1;
    if (!CreateEmpty("/tmp/algo", "#E:cann't open algo\n")) return -1;
    plat::System("chmod 755 /tmp/algo");
    if (!CreateEmpty("/tmp/fpga0", "#E:cann't open fpga0\n")) return -1;
    if (!CreateEmpty("/tmp/fpga1", "#E:cann't open fpga1\n")) return -1;
    if (!CreateEmpty("/tmp/failinfo", "#E:cann't open Failinfo\n")) return -1;
    if (!CreateEmpty("/tmp/tmpbuf", "#E:cann't open tmpbuf\n")) return -1;

    BoardSerial = -1;
    return 1;
}

#include "settings.h"

#include <cstdio>

#include "app_state.h"
#include "framework/bringup.h"
#include "platform.h"

int SaveSysSetting() {
    FILE* f = plat::Fopen("/tmp/isp/sys/syssetting", "r+b");
    if (!f) {
        Console("#E:cann't open syssetting\n");
        return 0;
    }
    std::fwrite(&Setting, sizeof Setting, 1, f);
    std::fclose(f);
    SyncFiles();
    return 0;
}

#include "app_state.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/driver.h"
#include "framework/lcd.h"
#include "platform.h"

int BannerNo = 1;
int JobRunning = 0;
int FpgaChanged = 1;
pid_t ChildPid = 0;
int SdIn = 0;
int KeepAliveFails = 0;
int WatchTicks = 0;
int NetReady = 0;

void SyncFiles() {
    plat::System("sync");
}

void Console(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}

void Show(int position, const char* text) {
    LcdWrite(position, text, static_cast<int>(std::strlen(text)));
}

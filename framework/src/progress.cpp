// Progress in 5 % steps: records to the PC in the remote and DLL modes, the LCD otherwise.
#include <cstdio>

#include "framework/driver.h"
#include "framework/hostlink.h"
#include "framework/jobdata.h"
#include "framework/lcd.h"

int ProgressStep = 0;

namespace {
constexpr int kSteps = 20;
constexpr int kProgressPosition = 35;
}  // namespace

void Progress(int done, int total) {
    if (total <= 0) return;
    long long step = static_cast<long long>(done) * kSteps / total;
    if (step > kSteps) step = kSteps;
    if (step < 0) step = 0;
    if (step == ProgressStep) return;
    ProgressStep = static_cast<int>(step);
    const int percent = ProgressStep * 5;
    if (WorkMode == 1 || WorkMode == 4 || WorkMode == 10 || WorkMode == 300) {
        SendMsg(MakeMsg(kMsgProgress, percent, ""));
        return;
    }
    // Always five characters, so a shorter figure wipes a longer one.
    char text[8];
    const char* format = percent < 10 ? "P%d%%  " : percent < 100 ? "P%d%% " : "P%d%%";
    std::snprintf(text, sizeof text, format, percent);
    LcdWrite(kProgressPosition, "     ", 5);
    LcdWrite(kProgressPosition, text, 5);
}

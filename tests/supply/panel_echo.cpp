// A board program for the front-panel tool's test: it shows each key it reads on the LCD
// ("KEY 31"), lights the busy LED at the first key and VCC at 3.3 V, and ends at ESC or after
// the milliseconds given (real time: the board's own delays run on its virtual clock).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "framework/framework.h"
#include "panel.h"

int main(int argc, char** argv) {
    const int waitMs = argc > 1 ? std::atoi(argv[1]) : 5000;
    if (InitDevNodes() != 1 || MapHwRegs() != 1) return 1;
    InitGpio();
    WorkMode = 2;
    LcdClear();
    LcdWrite(0, "PANEL ECHO", 10);
    SetVxx(1, 33);
    VxxOnOff(1, 1);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (std::chrono::steady_clock::now() < deadline) {
        const int key = GetKey();
        if (key == kKeyNone || key <= 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        char text[21];
        snprintf(text, sizeof text, "KEY %d", key);
        LcdClrLine(64);
        LcdWrite(64, text, static_cast<int>(std::strlen(text)));
        DisLed(kLedBusy, 1);
        if (key == kKeyEsc) return 0;
    }
    return 2;
}

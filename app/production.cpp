#include "production.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app_state.h"
#include "formats/project_file.h"
#include "framework/driver.h"
#include "framework/lcd.h"
#include "framework/params.h"
#include "panel.h"
#include "serial_number.h"
#include "store.h"

namespace {

constexpr int kOutcomeAt = 33;
constexpr int kLine4 = 84;
constexpr int kFailTextMax = 16;

void ShowFailText(const char* failLine) {
    LcdClrLine(kLine4);
    const char* colon = std::strchr(failLine, ':');
    if (!colon) return;
    char text[kFailTextMax + 1] = {};
    for (int i = 0;
         i < kFailTextMax && colon[1 + i] && colon[1 + i] != '\n' && colon[1 + i] != '\r'; ++i)
        text[i] = colon[1 + i];
    Show(kLine4, text);
}

}  // namespace

void ShowRunOutcome(const JobResult& result) {
    switch (result.status) {
        case 1:
            Show(kOutcomeAt, " OK");
            return;
        case 2:
            Show(kOutcomeAt, " CANCEL");
            return;
        case -1:
            Show(kOutcomeAt, " FAIL");
            ShowFailText(result.failLine.data());
            return;
        default:
            Show(kOutcomeAt, " SYSER");
            return;
    }
}

bool CardGone() {
    return SdPresent() != 1;
}

void CountDown() {
    if (PrjInf.CountLeft <= 0) return;
    --PrjInf.CountLeft;
    LcdClrLine(kLine4);
    char text[24];
    std::snprintf(text, sizeof text, "LEFT:%d", PrjInf.CountLeft);
    Show(kLine4, text);
}

void WriteCount() {
    if (!OpenPrjFile()) return;
    if (std::fseek(PrjFile, long(kPrjInfoOffset), SEEK_SET) == 0)
        std::fwrite(&PrjInf, sizeof PrjInf, 1, PrjFile);
    ClosePrjFile();
    SyncFiles();
}

bool ProductionStopped() {
    if (!SnStopped()) return false;
    Console("#E:sn of %s cannot be stepped: its production is stopped until it is mended\n",
            ProjectName);
    LcdClrLine(kLine4);
    Show(kLine4, "PRJ STOP:SN OVERFLOW");
    return true;
}

void EndNoSd() {
    LcdClrLine(kLine4);
    Show(kLine4, "NO SD!");
    std::exit(0);
}

void EndPrjLock() {
    Console("#D:Prj will lock\n");
    LcdClrLine(kLine4);
    Show(kLine4, "PRJ LOCK");
    std::exit(0);
}

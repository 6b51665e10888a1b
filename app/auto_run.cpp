#include "auto_run.h"

#include "app_state.h"
#include "framework/bringup.h"
#include "framework/params.h"
#include "job.h"
#include "panel.h"
#include "production.h"
#include "serial_number.h"

int AutoRun() {
    // The record still holds the number the last good run used: no device gets it again.
    if (ProductionStopped()) {
        ResultLed(-1);
        return -1;
    }
    LcdClrLine(20);
    Show(20, "  AUTO...");
    const JobResult result = RunJob({0, "PROGRAM", kAutoJob});
    if (result.kind == JobEnd::NoChild) {
        Console("#E:Standalone fork\n");
        Show(23, "SYS  ERR");
        return -1;
    }
    LcdClrLine(20);
    Show(20, "  AUTO ");
    ShowRunOutcome(result);
    if (CardGone()) EndNoSd();
    if (result.status > 0 && PrjInf.CountLeft > 0) {
        CountDown();
        WriteCount();
    }
    if (PrjInf.CountLeft == 0) EndPrjLock();
    if (result.status == 1 && StepSn(SnValueOffset, PrjInf.SnStep, 1) < 0) ProductionStopped();
    return result.status;
}

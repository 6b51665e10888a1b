// Process state that the driver sets up and every framework service reads. Kept apart from the
// driver itself so that the control program can link the services without an OpTable.
#include "framework/driver.h"

int WorkMode = 0;
int WriteBack = 0;
int HwVersion = 0;
char ProjectName[32] = {};
int CurOp = 0;
int BlankCheckRunning = 0;
int BlankRetryPending = 0;

bool RemoteMode() {
    return WorkMode == 1 || WorkMode == 4 || WorkMode == 300;
}

bool LanMode() {
    return WorkMode == 4 || WorkMode == 5;
}

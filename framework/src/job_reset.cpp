// Dropping the control program's job context: the selection, the operation list and the last
// failure line go; the next run rebuilds its list from "/tmp/par".
#include <cstdio>
#include <cstring>

#include "framework/bringup.h"
#include "framework/driver.h"

char OpList[kOpListSize][kOpNameSize] = {};
int OpListCount = 0;
char FailLine[kFailLineSize] = {};
int ParChanged = 1;
int LastResult = 1;
int PrjKeyOk = 0;
int SnValueOffset = 0;
FILE* PrjFile = nullptr;

void ResetJob() {
    std::memset(ProjectName, 0, sizeof ProjectName);
    std::memset(OpList, 0, sizeof OpList);
    std::memset(FailLine, 0, sizeof FailLine);
    ParChanged = 1;
    LastResult = 1;
    OpListCount = 0;
    PrjKeyOk = 0;
    SnValueOffset = 0;
    if (PrjFile) {
        fclose(PrjFile);
        PrjFile = nullptr;
    }
}

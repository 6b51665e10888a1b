#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"Program", Program},
    {"Read", Read},
    {"Verify", Verify},
    {"BlankCheck", BlankCheck},
    {"Erase", Erase},
    {"LoadBMI(ASC)", LoadBmiAsc},
    {"ReadBMI(SWD)", ReadBmiSwd},
    {"LoadBMI(SWD)", LoadBmiSwd},
    {"$", nullptr},
};

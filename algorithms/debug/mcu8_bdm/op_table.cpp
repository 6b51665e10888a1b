#include "framework/driver.h"
#include "mcu8_bdm.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},        {"Program", Program}, {"Read", Read},
    {"Verify", Verify},       {"BlankCheck", BlankCheck},
    {"Erase", Erase},         {"Security", Security},
    {"$", nullptr},
};

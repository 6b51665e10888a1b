#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadId", ReadId}, {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"Erase", Erase},   {"BlankCheck", BlankCheck}, {"Protect", Protect},
    {"$", nullptr},
};

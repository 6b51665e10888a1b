#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadID", ReadID}, {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"Erase", Erase},   {"BlankCheck", BlankCheck}, {"$", nullptr},
};

#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr}, {"ReadId", ReadId},   {"Program", Program},
    {"Read", Read},    {"Verify", Verify},   {"BlankCheck", BlankCheck},
    {"Erase", Erase},  {"Protect", Protect}, {"Unprotect", Unprotect},
    {"$", nullptr},
};

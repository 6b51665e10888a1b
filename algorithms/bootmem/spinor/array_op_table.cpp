// The operation table of the SPI NOR programs with the array operations only; each program
// that adds this file defines the handlers of spinor_ops.h.
#include "framework/driver.h"
#include "spinor_ops.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr}, {"ReadId", ReadId},   {"Program", Program},
    {"Read", Read},    {"Verify", Verify},   {"BlankCheck", BlankCheck},
    {"Erase", Erase},  {"Protect", Protect}, {"Unprotect", Unprotect},
    {"$", nullptr},
};

// The operation table of both flash-FPGA programs.
#include "fpga_jtag.h"
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadId", ReadId}, {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"Erase", Erase},   {"BlankCheck", BlankCheck}, {"security", Security},
    {"$", nullptr},
};

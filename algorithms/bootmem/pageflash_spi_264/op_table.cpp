#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"ReadId", ReadId},
    {"Program", Program},
    {"Read", Read},
    {"Verify", Verify},
    {"Erase", Erase},
    {"BlankCheck", BlankCheck},
    {"Protect", Protect},
    {"Sector_Lockdown", Sector_Lockdown},
    {"Prog_Sec_Reg", Prog_Sec_Reg},
    {"Read_Sec_Reg", Read_Sec_Reg},
    {"Verify_Sec_Reg", Verify_Sec_Reg},
    {"$", nullptr},
};

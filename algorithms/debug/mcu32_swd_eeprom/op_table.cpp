#include "eeprom_flash.h"
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},      {"ReadId", ReadId},   {"Program", Program},   {"Read", Read},
    {"Verify", Verify},     {"BlankCk", BlankCk}, {"Erase", Erase},       {"EE_Prog", EE_Prog},
    {"EE_Read", EE_Read},   {"EE_Ver", EE_Ver},   {"EE_Blank", EE_Blank}, {"Opt_Write", Opt_Write},
    {"Opt_Read", Opt_Read}, {"$", nullptr},
};

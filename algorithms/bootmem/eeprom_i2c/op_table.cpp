#include "eeprom_i2c.h"
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"Program", Program},       {"Read", Read},
    {"Verify", Verify}, {"BlankCheck", BlankCheck}, {"$", nullptr},
};

#include "framework/driver.h"
#include "halfword.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"ReadId", ReadId},
    {"Program", Program},
    {"Read", Read},
    {"Verify", Verify},
    {"Erase", Erase},
    {"BlankCheck", BlankCheck},
    {"Option_Byte", Option_Byte},
    {"Option_Read", Option_Read},
    {"$", nullptr},
};

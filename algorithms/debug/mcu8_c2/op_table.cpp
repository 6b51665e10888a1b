#include "c2.h"
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},          {"ReadId", ReadId},     {"Read", Read},
    {"BlankCheck", BlankCheck}, {"Program", Program},   {"Verify", Verify},
    {"Erase", Erase},           {"Security", Security}, {"$", nullptr},
};

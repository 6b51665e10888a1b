#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"ReadId", ReadId}, {"BlankCheck", BlankCheck}, {"Program", Program},
    {"Verify", Verify}, {"Erase", Erase},   {"Security", Security},     {"$", nullptr},
};

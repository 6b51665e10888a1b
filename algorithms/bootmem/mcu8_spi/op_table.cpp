#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},          {"ReadId", ReadId},
    {"Program", Program},       {"Read", Read},
    {"Verify", Verify},         {"Erase", Erase},
    {"BlankCheck", BlankCheck}, {"Program_sgn", Program_sgn},
    {"read_sgn", read_sgn},     {"Verify_sgn", Verify_sgn},
    {"Security", Security},     {"$", nullptr},
};

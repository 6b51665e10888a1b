// The operation table shared by mcu16_icsp24_cfgword_256k and its variant.
#include "cfgword.h"
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr}, {"ReadId", ReadId},     {"Program", Program},
    {"Read", Read},    {"Verify", Verify},     {"BlankCheck", BlankCheck},
    {"Erase", Erase},  {"Security", Security}, {"$", nullptr},
};

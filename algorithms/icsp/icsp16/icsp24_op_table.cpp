// The operation table the configuration-register and configuration-word programs share.
#include "framework/driver.h"
#include "icsp24_ops.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr}, {"ReadId", ReadId},     {"Program", Program},
    {"Read", Read},    {"Verify", Verify},     {"BlankCheck", BlankCheck},
    {"Erase", Erase},  {"Security", Security}, {"$", nullptr},
};

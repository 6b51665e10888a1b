// The operation table both 8-bit ICSP programs share.
#include "framework/driver.h"
#include "icsp8_ops.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},          {"Program", Program}, {"Read", Read},       {"Verify", Verify},
    {"BlankCheck", BlankCheck}, {"Erase", Erase},     {"Protect", Protect}, {"$", nullptr},
};

#include "framework/driver.h"
#include "swim.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"Program", Program},
    {"Read", Read},
    {"Verify", Verify},
    {"Erase", Erase},
    {"BlankCheck", BlankCheck},
    {"Option_Bytes", Option_Bytes},
    {"$", nullptr},
};

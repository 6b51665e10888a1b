#include "bdm_handlers.h"
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},          {"Program", Program}, {"Read", Read},         {"Verify", Verify},
    {"BlankCheck", BlankCheck}, {"Erase", Erase},     {"Security", Security}, {"$", nullptr},
};

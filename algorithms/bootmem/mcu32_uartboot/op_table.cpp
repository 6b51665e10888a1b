#include "framework/driver.h"
#include "program.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},  {"P+V", ProgramVerify},     {"Program", Program}, {"Read", Read},
    {"Verify", Verify}, {"BlankCheck", BlankCheck}, {"Erase", Erase},     {"$", nullptr},
};

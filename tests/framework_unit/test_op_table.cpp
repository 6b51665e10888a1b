// The driver's services need a table to link; these tests only count it.
#include "framework/driver.h"

OpEntry OpTable[] = {
    {"AUTO", nullptr},
    {"Program", [] {}},
    {"Read", [] {}},
    {"$", nullptr},
};

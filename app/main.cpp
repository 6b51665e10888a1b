#include <cstdio>

#include "startup.h"

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return AppMain();
}

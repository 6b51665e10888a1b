#include "captured_stdout.h"

#include <gtest/gtest.h>

#include <cstdio>

std::string Captured() {
    fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

#include <gtest/gtest.h>

#include "TestHost.h"

TEST(Smoke, Builds) { SUCCEED(); }

/*
 * Checks that unset hooks are logged by name, in table order, and that only the required ones are
 * counted. The tests switch global pointers on and off and run the same table again after each
 * change.
 */
#include "zr/kernel/hookcheck.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/support/capturelog.h"

namespace {

void (*g_first)() = nullptr;
int (*g_second)() = nullptr;
void (*g_third)() = nullptr;

void Nothing() {}
int Zero() { return 0; }

// Each row reads its pointer when called, so the table follows later changes. Rows ending in true
// are optional.
const HookCheck kTable[] = {
    {"first", [] { return g_first != nullptr; }},
    {"second", [] { return g_second != nullptr; }},
    // Unset while nothing uses it.
    {"third", [] { return g_third != nullptr; }, true},
    // A row without a test counts as unset.
    {"untestable", nullptr, true},
};

std::string Check(int* missing)
{
    return LogOf([&] { *missing = CheckHooks(kTable, 4); });
}

TEST(HookCheck, EachUnsetHookIsLoggedByName)
{
    int missing = 0;
    g_first = Nothing;
    g_second = Zero;
    g_third = nullptr;
    EXPECT_EQ(Check(&missing), "hook not installed: third (optional)\nhook not installed: untestable (optional)\n");
    EXPECT_EQ(missing, 0);

    g_second = nullptr;
    EXPECT_EQ(Check(&missing),
              "hook not installed: second\nhook not installed: third (optional)\nhook not installed: untestable (optional)\n");
    // Three rows are logged but only "second" is required, hence 1.
    EXPECT_EQ(missing, 1);

    g_first = nullptr;
    g_third = Nothing;
    EXPECT_EQ(Check(&missing),
              "hook not installed: first\nhook not installed: second\nhook not installed: untestable (optional)\n");
    EXPECT_EQ(missing, 2);
}

}  // namespace

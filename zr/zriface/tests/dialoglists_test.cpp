#include <gtest/gtest.h>

#include "zr/zriface/dialoglists.h"

TEST(DialogLists, FreeingReleasesTheListsNotTheWindows)
{
    InitDialogLists();
    ASSERT_NE(g_dialogLists, nullptr);
    EXPECT_TRUE(g_dialogLists->dialogs.empty());
    EXPECT_TRUE(g_dialogLists->overlays.empty());
    DialogLists* lists = g_dialogLists;
    InitDialogLists();  // a second set-up keeps the lists
    EXPECT_EQ(g_dialogLists, lists);
    // Entries are only pointers: freeing must not touch what they point at.
    g_dialogLists->dialogs.push_back(reinterpret_cast<ZRWnd*>(uintptr_t(0x10)));
    g_dialogLists->overlays.push_back(reinterpret_cast<ZRWnd*>(uintptr_t(0x20)));
    FreeDialogLists();
    EXPECT_EQ(g_dialogLists, nullptr);
    FreeDialogLists();
}

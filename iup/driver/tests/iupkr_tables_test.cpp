#include <gtest/gtest.h>

#include "iup/driver/iupkr_tables.h"

TEST(IupkrTables, CreatedEmptyAndDestroyedWithTheirEntries)
{
    iupkrCreateTables();
    ASSERT_NE(s_animations, nullptr);
    ASSERT_NE(s_handles, nullptr);
    ASSERT_NE(s_wndlookup, nullptr);
    EXPECT_TRUE(s_animations->empty());
    EXPECT_TRUE(s_handles->empty());
    EXPECT_TRUE(s_wndlookup->empty());
    // The entries are keys and pointers only: destroying must not touch the elements.
    Ihandle* element = reinterpret_cast<Ihandle*>(uintptr_t(0x40));
    (*s_animations)[element].mode = 2;
    s_handles->insert(element);
    (*s_wndlookup)[0x1000] = element;
    iupkrDestroyTables();
    EXPECT_EQ(s_animations, nullptr);
    EXPECT_EQ(s_handles, nullptr);
    EXPECT_EQ(s_wndlookup, nullptr);
    iupkrDestroyTables();  // nothing when there are none
}

/*
 * Checks that PathIn appends data/Qm.Ini to a directory ending in a slash.
 */
#include "SettingsFile.h"

#include <gtest/gtest.h>

namespace {

TEST(SettingsFile, LivesInTheDataDirectoryOfTheProgram)
{
    EXPECT_EQ(settings_file::PathIn("/games/qm/"), "/games/qm/data/Qm.Ini");
}

} // namespace

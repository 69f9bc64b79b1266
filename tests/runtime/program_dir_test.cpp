/*
 * Checks that the running executable's directory is an absolute path whose closing slash lets a
 * file name be appended directly.
 */
#include "runtime/program_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(ProgramDirectory, IsTheDirectoryOfTheRunningExecutable) {
    const auto dir = runtime::executable_directory();
    ASSERT_TRUE(dir.has_value());
    ASSERT_FALSE(dir->empty());
    EXPECT_EQ(dir->front(), '/');
    EXPECT_EQ(dir->back(), '/');
    EXPECT_TRUE(std::filesystem::exists(*dir + "dravix_tests"));
}

}  // namespace

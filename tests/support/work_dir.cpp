// Every test runs in a fresh temporary working directory: a routine that writes a file by a
// relative name (a log of an empty program directory, say) can never write into the source tree
// or the build directory, wherever the test program is started from.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "shell_fixture.h"

namespace {

class WorkInTemporaryDirectory : public ::testing::Environment {
  public:
    void SetUp() override {
        dir_ = std::make_unique<testing_support::TempDir>();
        ASSERT_EQ(chdir(dir_->path().c_str()), 0);
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::current_path(std::filesystem::temp_directory_path(), ec);
        dir_.reset();
    }

  private:
    std::unique_ptr<testing_support::TempDir> dir_;
};

[[maybe_unused]] const auto* const work_dir =
    ::testing::AddGlobalTestEnvironment(new WorkInTemporaryDirectory);

}  // namespace

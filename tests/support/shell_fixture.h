// Test support: a terminal kit backend on strings and a fresh program directory.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "kit/tty/tty_backend.h"

namespace testing_support {

// A temporary directory removed at the end of the test.
class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // The directory with its final "/", as the program keeps directory names.
    std::string dir() const { return path_.string() + "/"; }
    void write(const std::string& name, const std::string& content) const;
    std::string read(const std::string& name) const;
    bool exists(const std::string& name) const;

  private:
    std::filesystem::path path_;
};

// Installs a terminal backend reading `input` and resets every shared record to its state at
// load; the program and data directories are a fresh temporary directory, the MAT base name
// "TEST" and the clock fixed at 17-DEC-26 21:30:44.
class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Puts every record back to its state at load, in the fixture's directory.
    void reset();
    // Replaces the typed input still to come; its end is a new end of the input.
    void type(const std::string& lines);
    // Types one line behind the current prompt and dispatches it; the console text it gave,
    // without the echo of the typed line.
    std::string output_of(const std::string& line);
    // Senses +1, one wavelength of `wave` Angstrom, the circle limits given (2theta, omega,
    // chi, phi), and TEST.mat in use, so that the commands that save the state rewrite it.
    void use_instrument(float wave, const std::array<float, 4>& low,
                        const std::array<float, 4>& high);
    std::string console() const { return out_.str(); }
    std::string errors() const { return err_.str(); }
    std::string user_log() const;
    std::string instrument_log() const;
    kit::tty::TtyBackend& backend() { return *backend_; }
    const TempDir& dir() const { return dir_; }

  private:
    TempDir dir_;
    std::istringstream in_;
    std::ostringstream out_;
    std::ostringstream err_;
    std::unique_ptr<kit::tty::TtyBackend> backend_;
};

// Puts every shared record back to its state at load.
void reset_records();

}  // namespace testing_support

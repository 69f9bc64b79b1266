// Test support for the controller link: a scripted controller linked as COM1 in the fixture's
// program directory, the real layout built, the link's time bounds shortened, and a watchdog.
#pragma once

#include <memory>
#include <string>

#include "support/fake_controller.h"
#include "support/shell_fixture.h"

namespace testing_support {

class LinkTest : public ShellTest {
  protected:
    void SetUp() override;
    void TearDown() override;
    // Connects and configures COM1 as OPEN_DIF does, without its console lines.
    void connect();
    // The text of a status-panel field.
    std::string field(int widget) const;
    double value(int widget) const;

    std::unique_ptr<Watchdog> watchdog;
    std::unique_ptr<FakeController> controller;
};

}  // namespace testing_support

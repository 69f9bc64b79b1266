/*
 * Builds a live link between the program and a scripted controller around each test, and takes it
 * down again. Setup resets the shared timing and shutter state, shortens the reply bounds so that
 * provoked silence ends in fractions of a second, and creates the controller last; connect() is a
 * separate step that needs it. Teardown runs FINISH while the controller still exists and drops
 * the watchdog only after both.
 */
#include "control/link_fixture.h"

#include "control/link_timing.h"
#include "control/session.h"
#include "control/shutter_state.h"
#include "core/command_state.h"
#include "core/window.h"
#include "runtime/clock.h"
#include "support/com1.h"

namespace testing_support {

void LinkTest::SetUp() {
    ShellTest::SetUp();
    watchdog = std::make_unique<Watchdog>(20);
    runtime::set_clock({});  // the status poll waits on the real clock
    control::LINK_TIMING = {};
    control::LINK_TIMING.REPLY_MS = 300;
    control::LINK_TIMING.LATE_MS = 300;
    control::LINK_TIMING.QUIET_MS = 60;
    control::LINK_TIMING.IDLE_MARGIN_S = 1;
    control::SHUTTER_STATE = {};
    testing_support::use_com1();
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    controller = std::make_unique<FakeController>(dir().path());
}

void LinkTest::TearDown() {
    control::FINISH();
    controller.reset();
    control::LINK_TIMING = {};
    watchdog.reset();
    ShellTest::TearDown();
}

void LinkTest::connect() {
    control::OPEN_DIF();
    ASSERT_EQ(core::COMMAND_STATE.ABORT, 0);
    (void)controller->received();  // everything of the opening has arrived
}

std::string LinkTest::field(int widget) const {
    return const_cast<LinkTest*>(this)->backend().widget(widget).text;
}

double LinkTest::value(int widget) const {
    return const_cast<LinkTest*>(this)->backend().widget(widget).value;
}

}  // namespace testing_support

// The window while the program waits on the controller: a part of the window exposed during a
// long move, or while a reply is awaited, is drawn again before the wait ends (no user input
// is read meanwhile). A scripted controller on a pseudo-terminal stands in for the instrument.
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <memory>
#include <thread>

#include "control/link_timing.h"
#include "control/motors.h"
#include "control/port_settings.h"
#include "control/session.h"
#include "control/shutter_state.h"
#include "core/file_names.h"
#include "core/window.h"
#include "kit/qt/field_widget.h"
#include "qt_test_support.h"
#include "support/com1.h"
#include "support/fake_controller.h"

namespace {

// Counts the paints of one widget made after it was exposed and before the wait ended.
class PaintWatch : public QObject {
  public:
    explicit PaintWatch(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    // The widget is exposed (as when a window over it goes away): it must be drawn again.
    void expose() {
        exposed_ = true;
        widget_->update();
    }
    void wait_ended() { waiting_ = false; }
    int paints_in_wait() const { return paints_; }

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && exposed_ && waiting_) ++paints_;
        return false;
    }

  private:
    QWidget* widget_;
    bool exposed_ = false;
    bool waiting_ = true;
    int paints_ = 0;
};

class RepaintDuringWaitTest : public dravix_test::QtWindowTest {
  protected:
    void SetUp() override {
        QtWindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        watchdog_ = std::make_unique<testing_support::Watchdog>(20);
        core::FILE_NAMES.PROGDIR = dir_.path().toStdString() + "/";
        core::COMMAND_STATE = {};
        control::LINK_TIMING = {};
        control::SHUTTER_STATE = {};
        testing_support::use_com1();
        core::REALMODE = 1;
        core::CREATE_REAL_MASTER();
        controller_ = std::make_unique<testing_support::FakeController>(dir_.path().toStdString());
        control::OPEN_DIF();
        ASSERT_EQ(core::COMMAND_STATE.ABORT, 0);
    }
    void TearDown() override {
        control::FINISH();
        controller_.reset();
        control::PORT_SETTINGS = {};
        core::FILE_NAMES = {};
        core::COMMAND_STATE = {};
        watchdog_.reset();
        QtWindowTest::TearDown();
    }
    QWidget* action_field() { return backend_.field(core::GUI_BLOCK.action); }

    QTemporaryDir dir_;
    std::unique_ptr<testing_support::Watchdog> watchdog_;
    std::unique_ptr<testing_support::FakeController> controller_;
};

TEST_F(RepaintDuringWaitTest, PartExposedDuringALongMoveIsDrawnBeforeTheMoveEnds) {
    controller_->busy_polls = 20;  // about a second of status polls
    PaintWatch watch(action_field());
    QTimer::singleShot(200, [&watch] { watch.expose(); });
    control::WAIT();
    watch.wait_ended();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    EXPECT_EQ(controller_->busy_polls, 0);  // the wait lasted to the end of the move
    EXPECT_GT(watch.paints_in_wait(), 0);
}

TEST_F(RepaintDuringWaitTest, PartExposedWhileAReplyIsAwaitedIsDrawnBeforeItComes) {
    // The controller answers its status query 600 ms late, within the reply's time bound.
    controller_->set_hook([](const std::string& line, std::string&) {
        if (line == "?S;") std::this_thread::sleep_for(std::chrono::milliseconds(600));
        return false;
    });
    PaintWatch watch(action_field());
    QTimer::singleShot(100, [&watch] { watch.expose(); });
    control::WAIT();
    watch.wait_ended();
    EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
    EXPECT_GT(watch.paints_in_wait(), 0);
}

}  // namespace

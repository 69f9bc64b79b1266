// The window on a real X server (Xvfb) with a window manager (openbox), where they can be
// started: at the first prompt the input line has the keyboard focus, although start-up asks
// for it while the console is still closed to typing; and a window that covered the main window
// during a long move leaves no trace of itself on the screen once it has gone, before the move
// ends. Each test runs itself again as a child on that server, within a time-out; without Xvfb
// or Qt's X11 platform it is skipped (without openbox it runs with no window manager).
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QLibraryInfo>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWindow>
#include <memory>

#include "child_run.h"
#include "control/link_timing.h"
#include "control/motors.h"
#include "control/port_settings.h"
#include "control/session.h"
#include "core/command_state.h"
#include "core/file_names.h"
#include "core/window.h"
#include "kit/qt/console_widget.h"
#include "qt_test_support.h"
#include "support/com1.h"
#include "support/fake_controller.h"

namespace {

using dravix_test::in_child;

// An X server of its own, on a display number it picks; stopped at the end.
class Xvfb {
  public:
    explicit Xvfb(const QString& program) {
        server_.start(program,
                      {"-displayfd", "1", "-screen", "0", "1024x768x24", "-nolisten", "tcp"});
        QElapsedTimer waited;
        waited.start();
        while (display_.isEmpty() && waited.elapsed() < 5000) {
            server_.waitForReadyRead(100);
            const QByteArray out = server_.readAllStandardOutput().trimmed();
            if (!out.isEmpty()) display_ = ":" + QString::fromLatin1(out);
        }
    }
    ~Xvfb() {
        server_.terminate();
        if (!server_.waitForFinished(2000)) server_.kill();
        server_.waitForFinished(2000);
    }
    const QString& display() const { return display_; }

  private:
    QProcess server_;
    QString display_;
};

// A window manager on that server, when openbox is installed; stopped at the end.
class WindowManager {
  public:
    explicit WindowManager(const QString& display) {
        const QString program = QStandardPaths::findExecutable("openbox");
        if (program.isEmpty()) return;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        manager_.setProcessEnvironment(env);
        // Windows mapped before it manages the screen would get no focus of their own: it
        // leaves a file once it does.
        const QString ready = marks_.filePath("ready");
        manager_.start(program, {"--sm-disable", "--startup", "touch " + ready});
        manager_.waitForStarted(5000);
        QElapsedTimer waited;
        waited.start();
        while (!QFile::exists(ready) && waited.elapsed() < 5000) manager_.waitForFinished(20);
    }
    ~WindowManager() {
        if (manager_.state() == QProcess::NotRunning) return;
        manager_.terminate();
        if (!manager_.waitForFinished(2000)) manager_.kill();
        manager_.waitForFinished(2000);
    }

  private:
    QTemporaryDir marks_;
    QProcess manager_;
};

class RealDisplayTest : public dravix_test::QtWindowTest {
  protected:
    void SetUp() override {
        if (in_child()) QtWindowTest::SetUp();
    }
    void TearDown() override {
        if (in_child()) QtWindowTest::TearDown();
    }
    // The child's part: the window shown and active, its console closed to typing (as after the
    // MAT file's browser), then start-up's order of focus and enabling.
    void focus_at_first_prompt() {
        core::CREATE_DUMMY_MASTER();
        QWidget* master = backend_.master(core::GUI_BLOCK.master);
        kit::qt::ConsoleWidget* console = backend_.console(core::GUI_BLOCK.console);
        // Under a window manager the window is activated once it is on the screen.
        wait_until([master] { return master->windowHandle()->isExposed(); });
        wait_until([master] {
            master->activateWindow();
            return QApplication::activeWindow() == master;
        });
        ASSERT_EQ(QApplication::activeWindow(), master);
        kit::gmSetActiveWidget(core::GUI_BLOCK.console);
        kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
        wait_until([console] { return QApplication::focusWidget() == console->input(); });
        EXPECT_EQ(QApplication::focusWidget(), console->input());
        EXPECT_TRUE(console->input()->hasFocus());
    }
    // The child's part: the real layout on the screen, a magenta window over it; the controller
    // reports the motors busy for about two seconds. During that wait the cover goes away, and
    // a while later, still during the wait, the screen where the main window lies shows no
    // magenta.
    void cover_gone_during_a_move() {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const testing_support::Watchdog watchdog(20);
        core::FILE_NAMES.PROGDIR = dir.path().toStdString() + "/";
        testing_support::use_com1();
        core::REALMODE = 1;
        core::CREATE_REAL_MASTER();
        testing_support::FakeController controller(dir.path().toStdString());
        control::OPEN_DIF();
        ASSERT_EQ(core::COMMAND_STATE.ABORT, 0);
        QWidget* master = backend_.master(core::GUI_BLOCK.master);
        wait_until([master] { return master->windowHandle()->isExposed(); });
        // The window manager may move the window once more after showing it.
        QElapsedTimer settling;
        settling.start();
        while (settling.elapsed() < 500) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        const QRect place(master->mapToGlobal(QPoint(0, 0)), master->size());
        QWidget cover;
        cover.setAutoFillBackground(true);
        cover.setPalette(QPalette(Qt::magenta));
        cover.setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
        cover.setGeometry(place);
        cover.show();
        wait_until([&cover, this, place] { return magenta(place) > 0; });
        ASSERT_GT(magenta(place), 0) << "the cover was never seen";

        controller.busy_polls = 40;  // about two seconds of status polls
        int left_behind = -1;
        QTimer::singleShot(300, [&cover] { cover.hide(); });
        QTimer::singleShot(900, [&left_behind, this, place] { left_behind = magenta(place); });
        control::WAIT();
        EXPECT_EQ(core::COMMAND_STATE.ABORT, 0);
        EXPECT_EQ(controller.busy_polls, 0);  // the look was taken during the move
        EXPECT_EQ(left_behind, 0) << "magenta pixels left on the main window during the move";
        QScreen* screen = QGuiApplication::primaryScreen();
        screen->grabWindow(0, place.x(), place.y(), place.width(), place.height())
            .save(QCoreApplication::applicationDirPath() + "/screenshots/uncovered_in_move.png");
        control::FINISH();
        core::FILE_NAMES = {};
        core::COMMAND_STATE = {};
        control::PORT_SETTINGS = {};
    }
    // Pixels of pure magenta on the screen in `area`.
    static int magenta(const QRect& area) {
        const QImage shot = QGuiApplication::primaryScreen()
                                ->grabWindow(0, area.x(), area.y(), area.width(), area.height())
                                .toImage();
        int n = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) {
                if (shot.pixel(x, y) == qRgb(255, 0, 255)) ++n;
            }
        }
        return n;
    }
    // The parent's part: this test again, as a child on an X server of its own with a window
    // manager; skipped where no X server can be had.
    static void run_on_x_server(const QString& test) {
        dravix_test::test_application();  // for the path of this program
        const QString program = QStandardPaths::findExecutable("Xvfb");
        const QString xcb = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqxcb.so";
        if (program.isEmpty() || !QFile::exists(xcb)) GTEST_SKIP() << "no Xvfb or no X11 platform";
        const Xvfb server(program);
        ASSERT_FALSE(server.display().isEmpty()) << "Xvfb gave no display";
        const WindowManager manager(server.display());
        QDir().mkpath(QCoreApplication::applicationDirPath() + "/screenshots");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", server.display());
        env.insert("QT_QPA_PLATFORM", "xcb");
        dravix_test::expect_child_passes(QCoreApplication::applicationFilePath(),
                                         "RealDisplayTest." + test, env);
    }
    // Lets the X server's events through until `done` holds, a few seconds at most.
    static void wait_until(const std::function<bool()>& done) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < 3000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
};

TEST_F(RealDisplayTest, FirstPromptHasTheFocusInTheInputLine) {
    if (in_child()) {
        focus_at_first_prompt();
        return;
    }
    run_on_x_server("FirstPromptHasTheFocusInTheInputLine");
}

TEST_F(RealDisplayTest, WindowUncoveredDuringAMoveIsDrawnBeforeTheMoveEnds) {
    if (in_child()) {
        cover_gone_during_a_move();
        return;
    }
    run_on_x_server("WindowUncoveredDuringAMoveIsDrawnBeforeTheMoveEnds");
}

}  // namespace

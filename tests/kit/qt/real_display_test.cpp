// The console on a real X server (Xvfb), where one can be started: at the first prompt the
// input line has the keyboard focus, although start-up asks for it while the console is still
// closed to typing. The test runs itself again as a child on that server, within a time-out;
// without Xvfb or Qt's X11 platform it is skipped.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLibraryInfo>
#include <QProcess>
#include <QStandardPaths>

#include "core/window.h"
#include "kit/qt/console_widget.h"
#include "qt_test_support.h"

namespace {

constexpr const char* CHILD = "DRAVIX_REAL_DISPLAY_CHILD";
constexpr int CHILD_MS = 20000;  // the child is killed after this and the test fails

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

class RealDisplayTest : public dravix_test::QtWindowTest {
  protected:
    void SetUp() override {
        if (qEnvironmentVariableIsSet(CHILD)) QtWindowTest::SetUp();
    }
    void TearDown() override {
        if (qEnvironmentVariableIsSet(CHILD)) QtWindowTest::TearDown();
    }
    // The child's part: the window shown and active, its console closed to typing (as after the
    // MAT file's browser), then start-up's order of focus and enabling.
    void focus_at_first_prompt() {
        core::CREATE_DUMMY_MASTER();
        QWidget* master = backend_.master(core::GUI_BLOCK.master);
        kit::qt::ConsoleWidget* console = backend_.console(core::GUI_BLOCK.console);
        master->activateWindow();
        wait_until([master] { return QApplication::activeWindow() == master; });
        ASSERT_EQ(QApplication::activeWindow(), master);
        kit::gmSetActiveWidget(core::GUI_BLOCK.console);
        kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
        wait_until([console] { return QApplication::focusWidget() == console->input(); });
        EXPECT_EQ(QApplication::focusWidget(), console->input());
        EXPECT_TRUE(console->input()->hasFocus());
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
    if (qEnvironmentVariableIsSet(CHILD)) {
        focus_at_first_prompt();
        return;
    }
    dravix_test::test_application();  // for the path of this program
    const QString program = QStandardPaths::findExecutable("Xvfb");
    const QString xcb = QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms/libqxcb.so";
    if (program.isEmpty() || !QFile::exists(xcb)) GTEST_SKIP() << "no Xvfb or no X11 platform";
    const Xvfb server(program);
    ASSERT_FALSE(server.display().isEmpty()) << "Xvfb gave no display";

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("DISPLAY", server.display());
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert(CHILD, "1");
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=RealDisplayTest.FirstPromptHasTheFocusInTheInputLine"});
    ASSERT_TRUE(child.waitForStarted(5000)) << child.errorString().toStdString();
    const bool ended = child.waitForFinished(CHILD_MS);
    if (!ended) child.kill();
    child.waitForFinished(2000);
    const QString output = QString::fromLocal8Bit(child.readAll());
    ASSERT_TRUE(ended) << "the child on the X server still ran after " << CHILD_MS << " ms";
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
}

}  // namespace

// The program's event loop on the window: lines typed in the console reach the dispatcher, the
// console is closed to typing while the command runs, and closing the window asks first.
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <deque>
#include <string>

#include "core/file_names.h"
#include "core/window.h"
#include "kit/qt/console_widget.h"
#include "qt_test_support.h"
#include "shell/main_program.h"
#include "shell/set_command.h"

namespace {

using dravix_test::type_line;

// An operator at the window: types the next line or closes the window whenever the program
// waits for the operator (while a command runs, the window system holds such input back), and
// answers each question box in turn.
class Operator {
  public:
    struct Step {
        enum Kind { type, close } kind;
        QString line;
    };

    Operator(kit::qt::QtBackend& backend, std::deque<Step> steps,
             std::deque<QMessageBox::StandardButton> answers)
        : backend_(backend), steps_(std::move(steps)), answers_(std::move(answers)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { act(); });
        timer_.start(1);
        if (kit::qt::ConsoleWidget* console = backend_.console(core::GUI_BLOCK.console)) {
            console->input()->installEventFilter(&watch_);
        }
    }
    const QStringList& questions() const { return questions_; }
    // Whether the console was seen closed to typing while a command ran.
    bool saw_console_closed() const { return saw_console_closed_ || watch_.closed_seen; }

  private:
    // Sees the console's input line closed to typing as it happens, whether or not the program
    // lets events through while the command runs.
    struct ClosingWatch : QObject {
        bool closed_seen = false;
        bool eventFilter(QObject* object, QEvent* event) override {
            if (event->type() == QEvent::EnabledChange &&
                !static_cast<QWidget*>(object)->isEnabled()) {
                closed_seen = true;
            }
            return false;
        }
    };

    void act() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            questions_ << box->text();
            const QMessageBox::StandardButton answer =
                answers_.empty() ? QMessageBox::Yes : answers_.front();
            if (!answers_.empty()) answers_.pop_front();
            box->button(answer)->click();
            return;
        }
        kit::qt::ConsoleWidget* console = backend_.console(core::GUI_BLOCK.console);
        if (console == nullptr) return;
        if (!backend_.waiting()) {
            saw_console_closed_ = saw_console_closed_ || !console->input()->isEnabled();
            return;
        }
        if (steps_.empty()) return;
        // Waiting for a line means the console takes typing.
        EXPECT_TRUE(console->input()->isEnabled());
        const Step step = steps_.front();
        steps_.pop_front();
        if (step.kind == Step::type) {
            type_line(console->input(), step.line);
        } else {
            console->window()->close();
        }
    }

    kit::qt::QtBackend& backend_;
    std::deque<Step> steps_;
    std::deque<QMessageBox::StandardButton> answers_;
    QStringList questions_;
    bool saw_console_closed_ = false;
    ClosingWatch watch_;
    QTimer timer_;
};

class EventLoopOnWindowTest : public dravix_test::QtWindowTest {
  protected:
    void SetUp() override {
        QtWindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        const std::string dir = dir_.path().toStdString() + "/";
        core::FILE_NAMES.PROGDIR = dir;
        core::FILE_NAMES.DATADIR = dir;
        core::FILE_NAMES.MATNAME = "TEST";
        core::FILE_NAMES.LMAT = 4;
        core::COMMAND_STATE = {};
        core::CREATE_DUMMY_MASTER();
    }
    void TearDown() override {
        core::FILE_NAMES = {};
        core::COMMAND_STATE = {};
        QtWindowTest::TearDown();
    }
    QStringList console_lines() { return backend_.console(core::GUI_BLOCK.console)->lines(); }
    kit::qt::ConsoleWidget* console() { return backend_.console(core::GUI_BLOCK.console); }
    QStringList user_log() {
        QFile log(dir_.filePath("TEST.LOG"));
        if (!log.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromLatin1(log.readAll()).split('\n');
        if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
        return lines;
    }

    QTemporaryDir dir_;
};

TEST_F(EventLoopOnWindowTest, TypedCommandsRunAndExitEndsTheLoop) {
    Operator op(backend_, {{Operator::Step::type, "test"}, {Operator::Step::type, "EXIT"}}, {});
    shell::run_event_loop();
    const QStringList lines = console_lines();
    // The typed line behind its prompt, then what TEST writes.
    ASSERT_GE(lines.size(), 2);
    EXPECT_TRUE(lines.front().endsWith(":DMDRAVIX>test")) << lines.front().toStdString();
    EXPECT_TRUE(lines.join('\n').contains("1234567890"));
    EXPECT_TRUE(lines.back().endsWith("EXIT")) << lines.join("\n").toStdString();
    EXPECT_TRUE(op.questions().isEmpty());
    EXPECT_TRUE(op.saw_console_closed());
}

TEST_F(EventLoopOnWindowTest, ClosingTheWindowAsksAndNoGoesOn) {
    Operator op(
        backend_,
        {{Operator::Step::close, {}}, {Operator::Step::type, "TEST"}, {Operator::Step::close, {}}},
        {QMessageBox::No, QMessageBox::Yes});
    shell::run_event_loop();
    EXPECT_EQ(op.questions(),
              QStringList({"DO YOU WISH TO QUIT DRAVIX?", "DO YOU WISH TO QUIT DRAVIX?"}));
    EXPECT_TRUE(console_lines().join('\n').contains("1234567890"));
    EXPECT_TRUE(backend_.master(core::GUI_BLOCK.master)->isVisible());
}

TEST_F(EventLoopOnWindowTest, TypedLineIsLoggedBehindItsPromptAndThePromptCleared) {
    core::SET_PROMPT("NOTE >");
    kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
    QTimer::singleShot(0, [this] {
        type_line(backend_.console(core::GUI_BLOCK.console)->input(), "crystal mounted");
    });
    ASSERT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    const std::string line = core::GET_COMMAND();
    EXPECT_EQ(line, "crystal mounted" + std::string(65, ' '));
    kit::qt::ConsoleWidget* console = backend_.console(core::GUI_BLOCK.console);
    EXPECT_EQ(console->prompt(), "");
    EXPECT_FALSE(console->input()->isEnabled());
    QFile log(dir_.filePath("TEST.LOG"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_EQ(log.readAll(), "NOTE >crystal mounted\n");
}

}  // namespace

namespace {

TEST_F(EventLoopOnWindowTest, FirstPromptHasTheFocusInTheInputLine) {
    // As start-up leaves it: the window shown, the console closed to typing.
    bool focused = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this, &focused] {
        if (!backend_.waiting()) return;
        focused = console()->input()->hasFocus();
        type_line(console()->input(), "EXIT");
    });
    poll.start(1);
    shell::run_event_loop();
    EXPECT_TRUE(focused);
}

TEST_F(EventLoopOnWindowTest, PastedLinesRunInTurnAndScreenAndLogAgree) {
    kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
    QGuiApplication::clipboard()->setText("CALC 1 1 1\nTEST\nCALC 0 0 1\nEXIT\n");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(console()->input(), &paste);
    shell::run_event_loop();
    const QStringList lines = console_lines();
    EXPECT_EQ(lines, user_log());
    EXPECT_EQ(lines.filter(":DMDRAVIX>CALC ").size(), 2);
    // What ran: TEST writes its line of digits right behind its own echo.
    const qsizetype test = lines.indexOf(QRegularExpression(".*:DMDRAVIX>TEST"));
    ASSERT_GT(test, 0) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.mid(test).join('\n').contains("1234567890"));
    EXPECT_TRUE(lines.back().endsWith(":DMDRAVIX>EXIT"));
}

TEST_F(EventLoopOnWindowTest, LinesTypedAheadAreEchoedInTurnBehindTheirOwnPrompts) {
    // Typed while nothing took them yet, as during a running command.
    kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
    for (const char* line : {"CELL", "5.4307 5.4307 5.4307 90 90 90", "", "EXIT"}) {
        type_line(console()->input(), line);
    }
    shell::run_event_loop();
    const QStringList lines = console_lines();
    EXPECT_EQ(lines, user_log());
    const qsizetype cell = lines.indexOf(QRegularExpression(".*:DMDRAVIX>CELL"));
    const qsizetype typed = lines.indexOf(QRegularExpression(".*>5\\.4307 5\\.4307.*"));
    ASSERT_GE(cell, 0) << lines.join('\n').toStdString();
    ASSERT_GT(typed, cell);
    EXPECT_FALSE(lines[typed].contains("DRAVIX>")) << lines[typed].toStdString();
}

TEST_F(EventLoopOnWindowTest, CloseRequestDuringTheMatFileChoiceEndsTheChoice) {
    core::FILE_NAMES.MATOPEN = 0;
    bool insisted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [this, &insisted] {
        if (qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr) {
            insisted = true;
            dravix_test::shown<QMessageBox>()->buttons().front()->click();
        } else if (dravix_test::shown<QFileDialog>() != nullptr) {
            // The main window's close button is heard while the browser is open.
            backend_.master(core::GUI_BLOCK.master)->close();
        }
    });
    poll.start(5);
    core::COMMAND_STATE.INPUT_LINE = "MATFILE";
    shell::RUN_SET();
    poll.stop();
    EXPECT_FALSE(insisted);
    EXPECT_EQ(core::FILE_NAMES.MATOPEN, 0);
    EXPECT_EQ(dravix_test::shown<QFileDialog>(), nullptr);
    // The request waits for the program's close question.
    EXPECT_TRUE(kit::close_requested());
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CLOSE);
}

}  // namespace

// The console and the event wait: typed lines reach gmAction as Enter in the console with their
// text, a close request and a click in the plot come back with their numbers, and nothing the
// operator does is taken while a command runs.
#include <QClipboard>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>

#include "kit/qt/console_widget.h"
#include "kit/qt/plot_frame.h"
#include "qt_test_support.h"

namespace {

using dravix_test::QtWindowTest;
using dravix_test::type_line;

class ConsoleTest : public QtWindowTest {
  protected:
    void SetUp() override {
        QtWindowTest::SetUp();
        master_ = kit::gmCreateMasterWindow(22, 1, 26, 28, 11, "DRAVIX04");
        console_ = kit::gmCreateTTYEntry(master_, 0, 0, 26, 13, 200, kit::CALLBACK_CONSOLE);
        frame_ =
            kit::gmCreateGraphicsFrame(master_, 1, 15, 10, 12, 0, 300, 0, 200, kit::CALLBACK_PLOT);
        kit::gmManage();
        kit::gmSetWidgetStatus(console_, 1);
    }
    kit::qt::ConsoleWidget* console() { return backend_.console(console_); }

    kit::Widget master_ = 0, console_ = 0, frame_ = 0;
};

TEST_F(ConsoleTest, InputLineHasTheFocusWhenEnabledAfterAFocusRequest) {
    // Start-up's order: the focus is asked for while the console is still closed to typing.
    kit::gmSetWidgetStatus(console_, 0);
    kit::gmSetActiveWidget(console_);
    EXPECT_FALSE(console()->input()->hasFocus());
    kit::gmSetWidgetStatus(console_, 1);
    EXPECT_TRUE(console()->input()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), console()->input());
    // Closed for a command and opened again, the line has the focus back.
    kit::gmSetWidgetStatus(console_, 0);
    kit::gmSetWidgetStatus(console_, 1);
    EXPECT_TRUE(console()->input()->hasFocus());
}

TEST_F(ConsoleTest, EachPastedLineIsOneEnterAndTheRestStaysTyped) {
    kit::gmSetWidgetProp(console_, "17-DEC-26:21:40:DMDRAVIX>");
    kit::gmSetActiveWidget(console_);
    QGuiApplication::clipboard()->setText("CALC 1 1 1\nCALC 2 2 0\r\nCALC 0 0 1\nSHOW");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(console()->input(), &paste);
    EXPECT_EQ(backend_.pending(), 3U);
    EXPECT_EQ(console()->input()->text(), "SHOW");
    // Nothing is echoed before the program takes a line.
    EXPECT_TRUE(console()->lines().isEmpty());
    for (const char* line : {"CALC 1 1 1", "CALC 2 2 0", "CALC 0 0 1"}) {
        SCOPED_TRACE(line);
        EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
        EXPECT_EQ(kit::gmEnqTextSetting(console_), line);
        EXPECT_EQ(console()->lines().back(), QString("17-DEC-26:21:40:DMDRAVIX>") + line);
    }
}

// Undo in the line of a new command finds nothing of the commands before it, typed or pasted.
TEST_F(ConsoleTest, UndoAfterACommandBringsNothingBack) {
    kit::gmSetActiveWidget(console_);
    type_line(console()->input(), "CALC 1 0 0");
    QGuiApplication::clipboard()->setText("CALC 2 2 0\nCALC 0 0 1\n");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(console()->input(), &paste);
    EXPECT_EQ(backend_.pending(), 3U);
    EXPECT_FALSE(console()->input()->isUndoAvailable());
    for (int k = 0; k < 3; ++k) {
        QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
        QApplication::sendEvent(console()->input(), &undo);
        EXPECT_EQ(console()->input()->text(), "");
        EXPECT_FALSE(console()->input()->hasSelectedText());
    }
    // What is typed in the new line is still its own to undo.
    console()->input()->insert("CALC");
    QKeyEvent undo(QEvent::KeyPress, Qt::Key_Z, Qt::ControlModifier);
    QApplication::sendEvent(console()->input(), &undo);
    EXPECT_EQ(console()->input()->text(), "");
}

TEST_F(ConsoleTest, PasteWithoutLineEndIsTypedAtTheCursor) {
    console()->input()->setText("CALC ");
    console()->input()->paste_lines("1 0 0");
    EXPECT_EQ(console()->input()->text(), "CALC 1 0 0");
    EXPECT_EQ(backend_.pending(), 0U);
}

TEST_F(ConsoleTest, CtrlCCopiesTheSelectedOutput) {
    kit::gmSetTextSetting(console_, " Calculated Angles:  14.17   7.08   0.00   0.00");
    kit::gmSetActiveWidget(console_);
    QGuiApplication::clipboard()->clear();
    QTextCursor selection(console()->output()->document());
    selection.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, 21);
    selection.movePosition(QTextCursor::Right, QTextCursor::KeepAnchor, 5);
    console()->output()->setTextCursor(selection);
    QKeyEvent copy(QEvent::KeyPress, Qt::Key_C, Qt::ControlModifier);
    QApplication::sendEvent(console()->input(), &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "14.17");
    // A selection in the input line is its own to copy.
    console()->input()->setText("CALC 1 0 0");
    console()->input()->setSelection(0, 4);
    QApplication::sendEvent(console()->input(), &copy);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "CALC");
}

TEST_F(ConsoleTest, PointerShowsWorkWhileTheConsoleIsClosedButNotOverABox) {
    kit::gmSetWidgetStatus(console_, 0);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);
    const QCursor* during_box = QApplication::overrideCursor();
    dravix_test::when_shown<QMessageBox>([&during_box](QMessageBox* box) {
        during_box = QApplication::overrideCursor();
        box->button(QMessageBox::Ok)->click();
    });
    kit::gmDisplayInfoBox("DRAVIX04", "a box");
    EXPECT_EQ(during_box, nullptr);
    EXPECT_TRUE(backend_.busy());
    kit::gmSetWidgetStatus(console_, 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(ConsoleTest, TypedLineReachesTheEventWaitAsEnterInTheConsole) {
    kit::gmSetWidgetProp(console_, "17-DEC-26:21:40:DMDRAVIX>");
    QTimer::singleShot(0, [this] { type_line(console()->input(), "CALC 1 0 0"); });
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(kit::gmEnqTextSetting(console_), "CALC 1 0 0");
    // The input line is empty again and the exchange stays in the output.
    EXPECT_EQ(console()->input()->text(), "");
    EXPECT_EQ(console()->lines().back(), "17-DEC-26:21:40:DMDRAVIX>CALC 1 0 0");
}

TEST_F(ConsoleTest, EmptyLineIsEnterToo) {
    QTimer::singleShot(0, [this] { type_line(console()->input(), ""); });
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(kit::gmEnqTextSetting(console_), "");
}

TEST_F(ConsoleTest, TakesEightyCharactersAtMost) {
    const QString typed = QString(85, QLatin1Char('x'));
    QTimer::singleShot(0, [this, typed] { type_line(console()->input(), typed); });
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(kit::gmEnqTextSetting(console_), std::string(80, 'x'));
}

TEST_F(ConsoleTest, DisabledConsoleTakesNoTyping) {
    kit::gmSetWidgetStatus(console_, 0);
    type_line(console()->input(), "HELP");
    EXPECT_EQ(backend_.pending(), 0U);
    kit::gmSetWidgetStatus(console_, 1);
    QTimer::singleShot(0, [this] { type_line(console()->input(), "SHOW"); });
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(kit::gmEnqTextSetting(console_), "SHOW");
}

TEST_F(ConsoleTest, KeepsTheLastTwoHundredLines) {
    for (int i = 1; i <= 250; ++i) kit::gmSetTextSetting(console_, "line " + std::to_string(i));
    const QStringList lines = console()->lines();
    ASSERT_EQ(lines.size(), 200);
    EXPECT_EQ(lines.front(), "line 51");
    EXPECT_EQ(lines.back(), "line 250");
}

TEST_F(ConsoleTest, KeepsLeadingBlanksOfALine) {
    kit::gmSetTextSetting(console_,
                          "                    DRAVIX2004 Diffractometer Control Program");
    EXPECT_EQ(console()->lines().back(),
              "                    DRAVIX2004 Diffractometer Control Program");
}

TEST_F(ConsoleTest, WarningStyleColoursTheLinesWrittenMeanwhile) {
    kit::gmSetTextSetting(console_, "before");
    kit::gmSetWarningStyle(console_, true);
    kit::gmSetTextSetting(console_, " **********WARNING**********");
    kit::gmSetWarningStyle(console_, false);
    kit::gmSetTextSetting(console_, "after");
    const QTextDocument* doc = console()->output()->document();
    auto colour_of = [doc](int block) {
        const QTextBlock b = doc->findBlockByNumber(block);
        return b.begin().fragment().charFormat().foreground().color();
    };
    EXPECT_NE(colour_of(1), colour_of(0));
    EXPECT_EQ(colour_of(1).red() > 150 && colour_of(1).green() < 80, true);
    EXPECT_EQ(colour_of(2), colour_of(0));
}

TEST_F(ConsoleTest, CloseRequestIsRefusedAndReported) {
    QTimer::singleShot(0, [this] { backend_.master(master_)->close(); });
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CLOSE);
    EXPECT_TRUE(backend_.master(master_)->isVisible());
}

TEST_F(ConsoleTest, ClickInThePlotIsCallbackTwoHundred) {
    QTimer::singleShot(0, [this] {
        QWidget* f = backend_.frame(frame_);
        const QPointF at(20, 20);
        QMouseEvent press(QEvent::MouseButtonPress, at, f->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(f, &press);
    });
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_PLOT);
}

TEST_F(ConsoleTest, CloseRequestDuringACommandWaitsForTheNextEventWait) {
    // The command runs: the window system asks to close, and the command goes on updating the
    // window, which lets that request through without acting on it.
    QCoreApplication::postEvent(backend_.master(master_), new QCloseEvent);
    kit::gmSetTextSetting(console_, "still measuring");
    EXPECT_TRUE(backend_.master(master_)->isVisible());
    EXPECT_EQ(backend_.pending(), 1U);
    // After the command the request is answered at once.
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CLOSE);
}

TEST_F(ConsoleTest, LinesTypedBeforeTheEventWaitAreTakenInTurn) {
    type_line(console()->input(), "CELL");
    type_line(console()->input(), "OM");
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(kit::gmEnqTextSetting(console_), "CELL");
    EXPECT_EQ(kit::gmAction(), kit::CALLBACK_CONSOLE);
    EXPECT_EQ(kit::gmEnqTextSetting(console_), "OM");
}

// Counts the paintings of a widget.
class PaintCounter : public QObject {
  public:
    explicit PaintCounter(QWidget* w) { w->installEventFilter(this); }
    int paints = 0;

  protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST_F(ConsoleTest, LongComputationLetsRepaintsThrough) {
    PaintCounter counter(console()->output()->viewport());
    kit::gmSetWidgetStatus(console_, 0);
    // Another window uncovered the console: the window system asks for a repaint.
    console()->output()->viewport()->update();
    QElapsedTimer computing;
    computing.start();
    while (counter.paints == 0 && computing.elapsed() < 2000) kit::keep_drawn();
    EXPECT_GE(counter.paints, 1);
}

TEST_F(ConsoleTest, BurstOfLinesIsOnTheScreenAfterTheNextFieldUpdate) {
    const kit::Widget field = kit::gmCreateValueEntry(master_, 12, 19, 2, 1, 0.0, 6, 0);
    kit::gmSetTextSetting(console_, "first");  // painted at once
    PaintCounter counter(console()->output()->viewport());
    for (int i = 1; i <= 100; ++i) kit::gmSetTextSetting(console_, "line " + std::to_string(i));
    // How many paints a burst takes depends on the machine's speed; that the burst is on the
    // screen once the next field update has run does not.
    kit::gmSetValueSetting(field, 1234.0);
    EXPECT_GE(counter.paints, 1);
    EXPECT_EQ(console()->lines().back(), "line 100");
}

}  // namespace

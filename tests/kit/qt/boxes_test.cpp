// Modal boxes and the file browser: titles, texts and the answer codes the shell relies on.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>

#include "kit/qt/file_filter.h"
#include "qt_test_support.h"
#include "support/case_names.h"

namespace {

using dravix_test::QtWindowTest;
using dravix_test::when_shown;

// Opens the kit's modal boxes and file browser for real and answers them from inside their own
// event loop. A kit call does not return until its box is closed, so each test first hands
// when_shown a callback that looks at the box and presses a button, accepts or rejects. Only then
// does it make the kit call, and the returned code or file choice is checked along with what the
// callback noted. The filter test needs no window, as it converts strings only.
struct AnswerCase {
    const char* name;
    QMessageBox::StandardButton pressed;  // NoButton: Escape
    int expected;
};

using testing_support::PrintTo;

class YesNoBoxTest : public QtWindowTest, public testing::WithParamInterface<AnswerCase> {};

TEST_P(YesNoBoxTest, AnswersSixForYesAndThreeForNo) {
    const AnswerCase c = GetParam();
    QString title, text;
    // The texts are copied out while the box is open and compared after the call has returned. The
    // case is captured by value, the strings by reference.
    when_shown<QMessageBox>([&title, &text, c](QMessageBox* box) {
        title = box->windowTitle();
        text = box->text();
        if (c.pressed == QMessageBox::NoButton) {
            QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            // sendEvent delivers the key before it returns and does not take ownership, so the
            // event can live on the stack.
            QApplication::sendEvent(box, &escape);
        } else {
            // button() gives a null pointer for a button the box does not have, so this line also
            // depends on the box offering both Yes and No.
            box->button(c.pressed)->click();
        }
    });
    EXPECT_EQ(kit::gmDisplayMessageBox("DRAVIX04", "Do you wish to operate a REAL diffractometer?",
                                       kit::ICON_QUESTION, kit::BUTTONS_YES_NO),
              c.expected);
    EXPECT_EQ(title, "DRAVIX04");
    EXPECT_EQ(text, "Do you wish to operate a REAL diffractometer?");
}

// Closing the question with Escape must count as No, so that dismissing the box never agrees to
// operate a real diffractometer.
const AnswerCase ANSWERS[] = {
    {"Yes", QMessageBox::Yes, kit::ANSWER_YES},
    {"No", QMessageBox::No, kit::ANSWER_NO},
    {"Escape", QMessageBox::NoButton, kit::ANSWER_NO},
};

INSTANTIATE_TEST_SUITE_P(Buttons, YesNoBoxTest, testing::ValuesIn(ANSWERS),
                         testing_support::CaseName{});

TEST_F(QtWindowTest, BoxThatInsistsOnAFileLeadsBackToTheBrowser) {
    when_shown<QMessageBox>([](QMessageBox* box) {
        EXPECT_EQ(box->buttons().size(), 1);
        EXPECT_EQ(box->icon(), QMessageBox::Warning);
        // The single button is taken by position, so the test does not depend on which standard
        // button it is.
        box->buttons().front()->click();
    });
    EXPECT_EQ(kit::gmDisplayMessageBox("DRAVIX04", "YOU MUST SELECT A MAT FILE OR CREATE A NEW ONE",
                                       kit::ICON_WARNING, kit::BUTTONS_OK),
              kit::ANSWER_BROWSE_AGAIN);
}

TEST_F(QtWindowTest, InformationAndErrorBoxesShowTheirTextWithOneButton) {
    // Both icons start as NoIcon, so a box that never appeared would fail the comparisons at the
    // end.
    QMessageBox::Icon info_icon = QMessageBox::NoIcon, error_icon = QMessageBox::NoIcon;
    QString info_text, error_text;
    when_shown<QMessageBox>([&](QMessageBox* box) {
        info_icon = box->icon();
        info_text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    kit::gmDisplayInfoBox("DRAVIX04", " Normal program termination");
    // A second callback is registered for the second box, just before the call that opens it.
    when_shown<QMessageBox>([&](QMessageBox* box) {
        error_icon = box->icon();
        error_text = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    kit::gmDisplayErrorBox("DRAVIX04", "ERROR OPENING DIFFRACTOMETER PROFILE FILE");
    EXPECT_EQ(info_icon, QMessageBox::Information);
    // The leading blank of the message must reach the box unchanged.
    EXPECT_EQ(info_text, " Normal program termination");
    EXPECT_EQ(error_icon, QMessageBox::Critical);
    EXPECT_EQ(error_text, "ERROR OPENING DIFFRACTOMETER PROFILE FILE");
}

// Where a box opens: on the main window once it is shown, on the screen before.
class BoxPlaceTest : public QtWindowTest {
  protected:
    // Tests call this themselves instead of having it in SetUp, because one of them needs the
    // state before a main window exists.
    void show_master() {
        master_ = kit::gmCreateMasterWindow(22, 1, 26, 22, 11, "DRAVIX04");
        kit::gmManage();
    }
    QWidget* master() { return backend_.widget(master_); }
    // The frame geometry includes the title bar and borders, so centres are compared for the whole
    // window as it appears on the screen.
    static QPoint centre(const QWidget* w) { return w->frameGeometry().center(); }

    kit::Widget master_ = 0;
};

TEST_F(BoxPlaceTest, BoxesAndTheBrowserAreCentredOnTheMainWindow) {
    show_master();
    QWidget* parent = nullptr;
    QPoint at;
    // This must run inside the callback, while the dialog is still open; only its parent pointer
    // and centre are kept for later.
    auto look = [&](QWidget* d) {
        parent = d->parentWidget();
        at = centre(d);
    };
    when_shown<QMessageBox>([&](QMessageBox* box) {
        look(box);
        box->buttons().front()->click();
    });
    kit::gmDisplayErrorBox("DRAVIX04", "ERROR OPENING DIFFRACTOMETER PROFILE FILE");
    EXPECT_EQ(parent, master());
    // The Manhattan length adds the horizontal and vertical offsets, so 2 pixels across and 2 down
    // still pass, while 3 and 2 do not.
    EXPECT_LE((at - centre(master())).manhattanLength(), 4);

    // Cleared so that the parent noted for the message box cannot pass for that of the browser.
    parent = nullptr;
    when_shown<QFileDialog>([&](QFileDialog* d) {
        look(d);
        d->reject();
    });
    (void)kit::gmFileBrowser(" ", QDir::tempPath().toStdString(), "*.mat|Dravix        ",
                             "DRAVIX04: Open Mat File");
    EXPECT_EQ(parent, master());
    EXPECT_LE((at - centre(master())).manhattanLength(), 4);
}

TEST_F(BoxPlaceTest, StartQuestionBeforeTheWindowIsCentredOnTheScreen) {
    QWidget* parent = master();  // none yet
    QPoint at;
    when_shown<QMessageBox>([&](QMessageBox* box) {
        parent = box->parentWidget();
        at = centre(box);
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(kit::gmDisplayMessageBox("DRAVIX04", "Do you wish to operate a REAL diffractometer?",
                                       kit::ICON_QUESTION, kit::BUTTONS_YES_NO),
              kit::ANSWER_NO);
    EXPECT_EQ(parent, nullptr);
    // The available geometry leaves out areas such as a task bar, so its centre can differ from
    // that of the full screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_LE((at - screen.center()).manhattanLength(), 4);
}

struct FilterCase {
    const char* kit;
    QStringList qt;
};

TEST(FileFilter, TurnsPatternAndLabelPairsIntoDialogFilters) {
    // Patterns and labels alternate between bars, and blanks that pad a label are dropped.
    // Semicolons between patterns become blanks, and *.* becomes a plain * so that names without a
    // dot match too. A pattern without a label serves as its own label, and an empty string gives
    // no filters.
    const FilterCase cases[] = {
        {"*.mat|Dravix        ", {"Dravix (*.mat)"}},
        {"*.rfl|Reflection File", {"Reflection File (*.rfl)"}},
        {"*.lst|List File|*.*|All Files", {"List File (*.lst)", "All Files (*)"}},
        {"*.mat;*.bak|Saved", {"Saved (*.mat *.bak)"}},
        {"*.dat", {"*.dat (*.dat)"}},
        {"", {}},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.kit);
        EXPECT_EQ(kit::qt::name_filters(c.kit), c.qt);
    }
}

class FileBrowserTest : public QtWindowTest {
  protected:
    void SetUp() override {
        QtWindowTest::SetUp();
        // A fatal failure in SetUp keeps the test body from running, so no browser opens on a
        // directory that is not there.
        ASSERT_TRUE(dir_.isValid());
        QFile existing(dir_.filePath("xtal.mat"));
        // Opening for writing creates the file empty, and the QFile destructor closes it.
        ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    }
    std::string dir() const { return dir_.path().toStdString(); }

    QTemporaryDir dir_;
};

TEST_F(FileBrowserTest, OffersTheFilterAndStartsAtTheProposedFile) {
    QStringList filters;
    QString title, directory, proposed;
    when_shown<QFileDialog>([&](QFileDialog* d) {
        filters = d->nameFilters();
        title = d->windowTitle();
        directory = d->directory().absolutePath();
        // value(0) gives an empty string when nothing is selected, where indexing an empty list
        // would be out of range.
        proposed = d->selectedFiles().value(0);
        // accept() is protected in QFileDialog but public in QDialog, hence the cast. The call is
        // virtual, so the file dialog's own checks still run.
        static_cast<QDialog*>(d)->accept();  // as the Open button does
    });
    const kit::FileChoice choice = kit::gmFileBrowser(
        "xtal.mat", dir() + "/", "*.mat|Dravix        ", "DRAVIX04: Open Mat File");
    EXPECT_EQ(filters, QStringList{"Dravix (*.mat)"});
    EXPECT_EQ(title, "DRAVIX04: Open Mat File");
    EXPECT_EQ(directory, dir_.path());
    EXPECT_EQ(proposed, dir_.filePath("xtal.mat"));
    EXPECT_EQ(choice.file, "xtal.mat");
    // The directory was passed with a slash at its end and comes back without one.
    EXPECT_EQ(choice.directory, dir());
}

TEST_F(FileBrowserTest, TakesTheNameOfAFileYetToBeCreated) {
    when_shown<QFileDialog>([this](QFileDialog* d) {
        // The file does not exist, and a dialog limited to existing files would refuse to accept
        // it.
        d->selectFile(dir_.filePath("newxtal.mat"));
        static_cast<QDialog*>(d)->accept();  // as the Open button does
    });
    const kit::FileChoice choice =
        kit::gmFileBrowser(" ", dir(), "*.mat|Dravix        ", "DRAVIX04: Open Mat File");
    EXPECT_EQ(choice.file, "newxtal.mat");
    EXPECT_EQ(choice.directory, dir());
}

// After a cancel the caller recognises the result by the first character of the name, not by an
// empty string. The directory comes back as it was passed in.
TEST_F(FileBrowserTest, CancelGivesANameStartingWithABlank) {
    when_shown<QFileDialog>([](QFileDialog* d) { d->reject(); });
    const kit::FileChoice choice =
        kit::gmFileBrowser("xtal.mat", dir(), "*.rfl|Reflection File", "DRAVIX04: Open Dat File");
    // This has to stop the test, because front() on an empty string is undefined.
    ASSERT_FALSE(choice.file.empty());
    EXPECT_EQ(choice.file.front(), ' ');
    EXPECT_EQ(choice.directory, dir());
}

TEST_F(FileBrowserTest, KeepsDirectoryNamesAsTheSystemWritesThem) {
    const std::string sub = dir() + "/Kristall-\xc3\xb6";  // UTF-8, as the file system holds it
    ASSERT_TRUE(QDir().mkpath(QString::fromUtf8(sub.c_str())));
    when_shown<QFileDialog>([](QFileDialog* d) {
        // The name has no path, so it is resolved in the directory where the browser opened. The
        // result matches sub only if the browser started there and the two UTF-8 bytes of the last
        // letter survived the way through QString and back.
        d->selectFile("probe.mat");
        static_cast<QDialog*>(d)->accept();
    });
    const kit::FileChoice choice =
        kit::gmFileBrowser(" ", sub, "*.mat|Dravix        ", "DRAVIX04: Open Mat File");
    EXPECT_EQ(choice.file, "probe.mat");
    EXPECT_EQ(choice.directory, sub);
}

}  // namespace

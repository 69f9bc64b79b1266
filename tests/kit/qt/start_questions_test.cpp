// The whole program on the window, from its start question to a close during the MAT file
// choice: Enter answers No to the questions whose Yes opens the instrument or ends the program,
// and Yes to the close question ends it with exit status 0. The program directory is that of
// the executable, so the test runs a copy of this test program in a directory of its own.
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "child_run.h"
#include "qt_test_support.h"
#include "shell/main_program.h"

namespace {

// The operator: presses Enter in each question (the first two times the close question comes,
// Yes the third), closes the main window whenever the file browser shows, and takes the
// closing information box.
class Operator {
  public:
    explicit Operator(kit::qt::QtBackend& backend) : backend_(backend) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { act(); });
        timer_.start(5);
    }
    // Each question with its default button's text.
    const QStringList& defaults() const { return defaults_; }

  private:
    void act() {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            if (box->standardButtons() == QMessageBox::Ok) {
                box->button(QMessageBox::Ok)->click();
                return;
            }
            defaults_ << box->text() + ": " + box->defaultButton()->text().remove('&');
            if (box->text().startsWith("DO YOU WISH TO QUIT") && ++closes_ == 2) {
                box->button(QMessageBox::Yes)->click();
                return;
            }
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(box, &enter);
            return;
        }
        if (dravix_test::shown<QFileDialog>() != nullptr) {
            backend_.master(core::GUI_BLOCK.master)->close();
        }
    }

    kit::qt::QtBackend& backend_;
    QStringList defaults_;
    int closes_ = 0;
    QTimer timer_;
};

class StartQuestionsTest : public dravix_test::QtWindowTest {};

TEST_F(StartQuestionsTest, EnterAnswersNoAndAClosedChoiceEndsWithStatusZero) {
    if (dravix_test::in_child()) {
        const Operator op(backend_);
        const int status = shell::DRAVIX();
        EXPECT_EQ(status, 0);
        EXPECT_EQ(core::REALMODE, 0);  // Enter at the start question: the virtual mode
        EXPECT_EQ(op.defaults().join(" | ").toStdString(),
                  "Do you wish to operate a REAL diffractometer?: No | "
                  "DO YOU WISH TO QUIT DRAVIX?: No | DO YOU WISH TO QUIT DRAVIX?: No");
        return;
    }
    dravix_test::test_application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath("dravix_qt_tests");
    ASSERT_TRUE(QFile::copy(QCoreApplication::applicationFilePath(), copy));
    ASSERT_TRUE(QFile::copy(QString(DRAVIX_SOURCE_DIR) + "/resources/DIFPROF.DAT",
                            dir.filePath("DIFPROF.DAT")));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    dravix_test::expect_child_passes(
        copy, "StartQuestionsTest.EnterAnswersNoAndAClosedChoiceEndsWithStatusZero", env);
}

}  // namespace

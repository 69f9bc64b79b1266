// The data-collection dialog in its window: four tabs of fields filled from the records, clicks
// that act at once, OK that takes the typed values (or says why not) and Cancel that drops them.
#include <QButtonGroup>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <set>

#include "../../support/datacol_defaults.h"
#include "core/file_names.h"
#include "crystal/space_group.h"
#include "kit/qt/dialog_view.h"
#include "measure/datacol_params.h"
#include "qt_test_support.h"
#include "shell/data_dialog.h"

namespace {

using dravix_test::when_shown;
using kit::qt::DialogView;
using measure::DATACOL_PARAMS;
using shell::DLG_INDEX;
using shell::DLG_SCANS;

class DataDialogViewTest : public dravix_test::QtWindowTest {
  protected:
    void SetUp() override {
        QtWindowTest::SetUp();
        ASSERT_TRUE(dir_.isValid());
        core::FILE_NAMES.PROGDIR = dir_.path().toStdString() + "/";
        testing_support::use_sample_datacol_settings();
    }
    void TearDown() override {
        DATACOL_PARAMS = {};
        crystal::SPACE_GROUP = {};
        core::FILE_NAMES = {};
        QtWindowTest::TearDown();
    }
    template <class T>
    static T* widget(DialogView* v, int page, int id) {
        auto* w = qobject_cast<T*>(v->control(page, id));
        EXPECT_NE(w, nullptr) << page << " " << id;
        return w;
    }
    // Replaces an edit field's text key by key, as the operator types.
    static void retype(QLineEdit* edit, const QString& text) {
        edit->selectAll();
        QKeyEvent erase(QEvent::KeyPress, Qt::Key_Backspace, Qt::NoModifier);
        QApplication::sendEvent(edit, &erase);
        for (const QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
    }

    // The dialog takes the keyboard, as when the operator works in it.
    static void activate(DialogView* v) {
        v->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(v));
    }

    QTemporaryDir dir_;
};

TEST_F(DataDialogViewTest, ShowsFourTabsWithTheRecordsAndTheirStates) {
    QStringList tabs;
    QString title, step, spg, summary;
    bool precision_enabled = true, omega2theta = false, default_ok = false;
    when_shown<DialogView>([&](DialogView* v) {
        title = v->windowTitle();
        for (int i = 0; i < v->tabs()->count(); ++i) tabs << v->tabs()->tabText(i);
        step = widget<QLineEdit>(v, DLG_SCANS, 1005)->text();
        precision_enabled = widget<QLineEdit>(v, DLG_SCANS, 1009)->isEnabled();
        omega2theta = widget<QRadioButton>(v, DLG_SCANS, 1004)->isChecked();
        spg = widget<QLineEdit>(v, DLG_INDEX, 1001)->text();
        summary = widget<QLabel>(v, DLG_INDEX, 1023)->text();
        default_ok = v->ok_button()->isDefault();
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_EQ(title, "Dravix04: Data Collection Parameters");
    EXPECT_EQ(tabs, QStringList({"Scans", "Index Limits", "2theta Limits", "Standards"}));
    EXPECT_EQ(step, "0.020");
    EXPECT_FALSE(precision_enabled);
    EXPECT_TRUE(omega2theta);
    EXPECT_EQ(spg.trimmed(), "P 1");
    EXPECT_EQ(summary.trimmed(), "1 quadrant");
    EXPECT_TRUE(default_ok);
}

// Cancel stands left of OK on one row, the pair about the middle of the dialog, as the dialog's
// template has them (Cancel at 34, OK at 114 of 198 dialog units).
TEST_F(DataDialogViewTest, CancelStandsLeftOfOkInTheMiddle) {
    QRect ok, cancel;
    int width = 0;
    when_shown<DialogView>([&](DialogView* v) {
        QApplication::processEvents();
        ok = v->ok_button()->geometry();
        cancel = v->cancel_button()->geometry();
        width = v->width();
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_LT(cancel.right(), ok.left());
    EXPECT_EQ(cancel.center().y(), ok.center().y());
    // As far from the left edge as OK from the right, within a few pixels.
    EXPECT_NEAR(cancel.left(), width - 1 - ok.right(), 4);
}

// The widget that the Tab key goes to from w.
QWidget* next_tab_stop(QWidget* w) {
    for (QWidget* n = w->nextInFocusChain(); n != w; n = n->nextInFocusChain()) {
        if ((n->focusPolicy() & Qt::TabFocus) != 0 && n->isVisible() && n->isEnabled()) return n;
    }
    return w;
}

TEST_F(DataDialogViewTest, TabGoesThroughTheFieldsAndTheButtonsInTheirOrder) {
    std::vector<QWidget*> order, expected;
    when_shown<DialogView>([&](DialogView* v) {
        expected = {v->control(DLG_SCANS, 1003), v->control(DLG_SCANS, 1004),
                    v->control(DLG_SCANS, 1005), v->control(DLG_SCANS, 1001),
                    v->control(DLG_SCANS, 1002), v->control(DLG_SCANS, 1006)};
        QWidget* w = expected.front();
        for (std::size_t k = 0; k < expected.size(); ++k, w = next_tab_stop(w)) order.push_back(w);
        // OK comes first, though it stands right of Cancel.
        EXPECT_EQ(next_tab_stop(v->ok_button()), v->cancel_button());
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_EQ(order, expected);
}

// The Tab stops from the tab bar of each page up to Cancel: the page's fields (the radio buttons
// of one choice a single stop, its ticked one), then OK and Cancel; never a field of another page.
TEST_F(DataDialogViewTest, FromTheTabBarTabReachesThePageFieldsBeforeOkAndCancel) {
    std::vector<std::string> problems;
    when_shown<DialogView>([&](DialogView* v) {
        QTabBar* bar = v->tabs()->tabBar();
        for (int tab = 0; tab < v->tabs()->count(); ++tab) {
            v->tabs()->setCurrentIndex(tab);
            QWidget* page = v->tabs()->currentWidget();
            std::vector<QWidget*> stops;
            for (QWidget* w = next_tab_stop(bar); w != v->ok_button() && stops.size() < 100;
                 w = next_tab_stop(w)) {
                stops.push_back(w);
            }
            const std::string at = "tab " + std::to_string(tab) + ": ";
            if (stops.empty()) problems.push_back(at + "no field before OK");
            std::set<QButtonGroup*> choices;
            for (QWidget* w : stops) {
                if (!page->isAncestorOf(w)) problems.push_back(at + "a stop off the page");
                auto* radio = qobject_cast<QRadioButton*>(w);
                if (radio == nullptr) continue;
                if (!radio->isChecked()) problems.push_back(at + "an unticked radio button");
                if (!choices.insert(radio->group()).second)
                    problems.push_back(at + "a choice twice");
            }
            if (next_tab_stop(v->ok_button()) != v->cancel_button()) {
                problems.push_back(at + "Cancel does not follow OK");
            }
        }
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// Every radio choice of every tab, from its ticked button: the arrow keys go through all its
// buttons, ticking each through the record (the others of the choice lose their tick), stop at
// the ends, and Space keeps the tick; Tab then goes on to the field after the choice.
TEST_F(DataDialogViewTest, ArrowKeysGoThroughEachChoiceAndTickAsTheyGo) {
    std::vector<std::string> problems;
    int choices_seen = 0;
    when_shown<DialogView>([&](DialogView* v) {
        activate(v);
        for (int tab = 0; tab < v->tabs()->count(); ++tab) {
            v->tabs()->setCurrentIndex(tab);
            QWidget* page = v->tabs()->currentWidget();
            for (QButtonGroup* choice : v->findChildren<QButtonGroup*>()) {
                const QList<QAbstractButton*> set = choice->buttons();
                if (!page->isAncestorOf(set.front())) continue;
                ++choices_seen;
                const std::string at =
                    "tab " + std::to_string(tab) + " " + set.front()->text().toStdString() + ": ";
                qsizetype ticked = -1;
                for (qsizetype k = 0; k < set.size(); ++k)
                    if (set[k]->isChecked()) ticked = k;
                if (ticked < 0) {
                    problems.push_back(at + "nothing ticked");
                    continue;
                }
                QWidget* after = next_tab_stop(set[ticked]);
                set[ticked]->setFocus(Qt::TabFocusReason);
                // Presses the key and checks that button `k` has the focus and the only tick.
                const auto press = [&](Qt::Key key, qsizetype k) {
                    QTest::keyClick(QApplication::focusWidget(), key);
                    if (QApplication::focusWidget() != set[k])
                        problems.push_back(at + "focus is not on " + set[k]->text().toStdString());
                    for (qsizetype b = 0; b < set.size(); ++b) {
                        if (set[b]->isChecked() != (b == k))
                            problems.push_back(at + "tick wrong after a key on " +
                                               set[k]->text().toStdString());
                    }
                };
                const qsizetype last = set.size() - 1;
                for (qsizetype k = ticked + 1; k <= last; ++k) press(Qt::Key_Right, k);
                press(Qt::Key_Right, last);  // the end stays
                for (qsizetype k = last - 1; k >= 0; --k) press(Qt::Key_Up, k);
                press(Qt::Key_Left, 0);
                for (qsizetype k = 1; k <= ticked; ++k) press(Qt::Key_Down, k);
                press(Qt::Key_Space, ticked);
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                if (QApplication::focusWidget() != after || set.contains(after))
                    problems.push_back(at + "Tab does not go on to the next field");
            }
        }
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_EQ(choices_seen, 6);  // scan type, precision, symmetry, three increment rows
    EXPECT_EQ(problems, std::vector<std::string>{});
}

// The keyboard alone changes the choices: Tab to the choice, then an arrow key.
TEST_F(DataDialogViewTest, KeyboardAloneChangesScanTypePrecisionAndIncrementOrder) {
    when_shown<DialogView>([&](DialogView* v) {
        activate(v);
        const auto tab_to = [v](QWidget* w) {
            v->tabs()->tabBar()->setFocus(Qt::TabFocusReason);
            for (int k = 0; k < 50 && QApplication::focusWidget() != w; ++k)
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            EXPECT_EQ(QApplication::focusWidget(), w);
        };
        tab_to(v->control(DLG_SCANS, 1004));  // Om/2th ticked
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Left);
        tab_to(v->control(DLG_SCANS, 1007));  // one scan per reflection ticked
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
        v->tabs()->setCurrentIndex(1);
        tab_to(v->control(DLG_INDEX, 1008));  // h fastest
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Right);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);  // OK
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[0], 1.0F);  // omega
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[4], 1.0F);  // constant precision
    EXPECT_EQ(DATACOL_PARAMS.INCORD, (std::array<int, 3>{2, 1, 3}));
}

TEST_F(DataDialogViewTest, NoCaptionIsCutOnAnyTab) {
    QStringList cut;
    int looked_at = 0;
    when_shown<DialogView>([&](DialogView* v) {
        for (int tab = 0; tab < v->tabs()->count(); ++tab) {
            v->tabs()->setCurrentIndex(tab);
            QWidget* page = v->tabs()->currentWidget();
            QApplication::processEvents();
            for (QWidget* w : page->findChildren<QWidget*>()) {
                QString text;
                if (auto* label = qobject_cast<QLabel*>(w)) text = label->text();
                if (auto* button = qobject_cast<QAbstractButton*>(w)) text = button->text();
                if (text.isEmpty() || !w->isVisible()) continue;
                ++looked_at;
                if (w->width() < w->sizeHint().width()) cut << text;
            }
        }
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_GT(looked_at, 40);  // every caption of the four tabs
    EXPECT_TRUE(cut.isEmpty()) << cut.join(", ").toStdString();
}

TEST_F(DataDialogViewTest, OkKeepsTheTypedValuesAndTheClicks) {
    bool enabled_after_click = false;
    when_shown<DialogView>([&](DialogView* v) {
        widget<QRadioButton>(v, DLG_SCANS, 1008)->click();
        enabled_after_click = widget<QLineEdit>(v, DLG_SCANS, 1009)->isEnabled();
        retype(widget<QLineEdit>(v, DLG_SCANS, 1005), "0.025");
        retype(widget<QLineEdit>(v, DLG_SCANS, 1009), "25");
        widget<QRadioButton>(v, DLG_INDEX, 1022)->click();  // k fastest
        v->ok_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_TRUE(enabled_after_click);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[4], 1.0F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 0.025F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[5], 25.0F);
    EXPECT_EQ(DATACOL_PARAMS.INCORD, (std::array<int, 3>{2, 1, 3}));
}

TEST_F(DataDialogViewTest, CancelDropsTheTypingButNotTheClicks) {
    bool medium_follows = false;
    when_shown<DialogView>([&](DialogView* v) {
        widget<QRadioButton>(v, DLG_INDEX, 1022)->click();  // k fastest: h becomes medium
        medium_follows = widget<QRadioButton>(v, DLG_INDEX, 1010)->isChecked() &&
                         !widget<QRadioButton>(v, DLG_INDEX, 1008)->isChecked();
        widget<QCheckBox>(v, DLG_SCANS, 1011)->click();  // psi scans on
        retype(widget<QLineEdit>(v, DLG_SCANS, 1005), "0.5");
        retype(widget<QLineEdit>(v, DLG_SCANS, 1013), "7");
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_TRUE(medium_follows);
    EXPECT_EQ(DATACOL_PARAMS.INCORD, (std::array<int, 3>{2, 1, 3}));
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[11], 1.0F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 0.02F);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[1], 36.0F);
}

TEST_F(DataDialogViewTest, RefusedOkSaysWhyAndTheDialogStaysOpen) {
    QString refusal, title;
    bool still_open = false;
    bool wide_enough = false;
    when_shown<DialogView>([&](DialogView* v) {
        retype(widget<QLineEdit>(v, DLG_SCANS, 1005), "0");
        when_shown<QMessageBox>([&, v](QMessageBox* box) {
            refusal = box->text();
            title = box->windowTitle();
            // Wide enough for the whole title beside the window manager's buttons.
            wide_enough = box->width() >= v->refusal_width();
            box->button(QMessageBox::Ok)->click();
            QTimer::singleShot(0, [&, v] {
                still_open = v->isVisible();
                retype(widget<QLineEdit>(v, DLG_SCANS, 1005), "0.04");
                v->ok_button()->click();
            });
        });
        v->ok_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    EXPECT_EQ(refusal, "Step Size must be greater than 0");
    EXPECT_EQ(title, "Dravix04: Data Collection Parameters");
    EXPECT_TRUE(wide_enough);
    EXPECT_TRUE(still_open);
    EXPECT_EQ(DATACOL_PARAMS.DSCAN[2], 0.04F);
}

TEST_F(DataDialogViewTest, ScreenshotShowsTheScansTab) {
    QImage scans, index;
    when_shown<DialogView>([&](DialogView* v) {
        widget<QRadioButton>(v, DLG_SCANS, 1008)->click();
        widget<QCheckBox>(v, DLG_SCANS, 1011)->click();
        scans = v->grab().toImage();
        v->tabs()->setCurrentIndex(1);
        index = v->grab().toImage();
        v->cancel_button()->click();
    });
    shell::RUN_DATA_DIALOG();
    ASSERT_FALSE(scans.isNull());
    // Beside the test program, as the window's screenshots.
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    EXPECT_TRUE(scans.save(dir + "/data_dialog.png"));
    EXPECT_TRUE(index.save(dir + "/data_dialog_index.png"));
    EXPECT_GT(scans.width(), 200);
}

}  // namespace

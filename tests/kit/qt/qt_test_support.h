// What the Qt window tests share: the application (offscreen unless a platform is chosen), a
// fixture with the Qt backend installed, and ways to act as the operator.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>
#include <functional>

#include "core/command_state.h"
#include "core/gui_block.h"
#include "kit/kit.h"
#include "kit/qt/master_window.h"
#include "kit/qt/qt_backend.h"

namespace dravix_test {

inline QApplication& test_application() {
    static int argc = 1;
    static char name[] = "dravix_qt_tests";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: widgets of static objects may outlive any order of destruction.
    static auto* app = new QApplication(argc, argv);
    return *app;
}

class QtWindowTest : public testing::Test {
  protected:
    void SetUp() override {
        test_application();
        core::GUI_BLOCK = {};
        core::REALMODE = 0;
        kit::use_backend(&backend_);
        kit::gmInitializeMenu();
    }
    void TearDown() override {
        kit::gmCloseMenu();
        kit::use_backend(nullptr);
        core::GUI_BLOCK = {};
        core::REALMODE = 0;
    }

    kit::qt::QtBackend backend_;
};

// Types a line into an input field key by key and presses Enter, as the operator does.
inline void type_line(QLineEdit* input, const QString& line) {
    for (const QChar c : line) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        QApplication::sendEvent(input, &press);
    }
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(input, &enter);
}

// The dialog of type T on the screen: the modal one, else a shown window of that type (the
// file browser leaves the main window free).
template <class T>
T* shown() {
    if (auto* modal = qobject_cast<T*>(QApplication::activeModalWidget())) return modal;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<T*>(w); dialog != nullptr && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Runs `act` on the dialog of type T as soon as one is shown (looking for it at most a few
// seconds).
template <class T>
void when_shown(std::function<void(T*)> act, int tries = 500) {
    QTimer::singleShot(tries == 500 ? 0 : 10, [act, tries] {
        auto* dialog = shown<T>();
        if (dialog != nullptr) {
            act(dialog);
        } else if (tries > 0) {
            when_shown<T>(act, tries - 1);
        }
    });
}

}  // namespace dravix_test

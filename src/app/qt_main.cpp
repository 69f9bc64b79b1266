// dravix: the diffractometer control program in its window.
#include <QApplication>

#include "kit/kit.h"
#include "kit/qt/qt_backend.h"
#include "shell/main_program.h"

int main(int argc, char** argv) {
    // The program reads no arguments: Qt is given the program's name alone.
    int qt_argc = argc > 0 ? 1 : 0;
    QApplication app(qt_argc, argv);
    kit::qt::QtBackend window;
    kit::use_backend(&window);
    return shell::DRAVIX();
}

/*
 * Turns cell positions into pixels for the children of a window of fixed size, and passes close
 * requests on as a signal until allow_close is called.
 */
#include "kit/qt/master_window.h"

#include <QCloseEvent>

#include "kit/qt/text.h"

namespace kit::qt {

MasterWindow::MasterWindow(int width, int height, std::string_view title) {
    setWindowTitle(qt_text(title));
    auto* area = new QWidget(this);
    setCentralWidget(area);
    setFixedSize(width * CELL_WIDTH + 2 * BORDER, height * CELL_HEIGHT + 2 * BORDER);
}

// Cell (0, 0) of 1 x 1 gives a rectangle at (7, 7), 34 wide and 20 high.
QRect MasterWindow::cell_rect(int x, int y, int w, int h) {
    return {BORDER + x * CELL_WIDTH + 1, BORDER + y * CELL_HEIGHT + 1, w * CELL_WIDTH - 2,
            h * CELL_HEIGHT - 2};
}

void MasterWindow::place(QWidget* child, int x, int y, int w, int h) {
    // Setting a parent hides a widget, so show() must come after it.
    child->setParent(centralWidget());
    child->setGeometry(cell_rect(x, y, w, h));
    child->show();
}

void MasterWindow::closeEvent(QCloseEvent* event) {
    if (closing_) {
        event->accept();
        return;
    }
    event->ignore();
    emit close_requested();
}

}  // namespace kit::qt

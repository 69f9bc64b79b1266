// The master window: its widgets are placed on the layout grid, a cell being a fixed number of
// pixels. A request to close it is handed on and the window stays open: the program decides.
#pragma once

#include <QMainWindow>
#include <QRect>
#include <string_view>

namespace kit::qt {

class MasterWindow : public QMainWindow {
    Q_OBJECT

  public:
    // One cell of the layout grid and the blank border around the cells, in pixels.
    static constexpr int CELL_WIDTH = 36;
    static constexpr int CELL_HEIGHT = 22;
    static constexpr int BORDER = 6;

    MasterWindow(int width, int height, std::string_view title);

    // The pixels of a widget at (x, y) of w x h cells, a pixel inside the cells on every side
    // so that neighbouring fields stay apart.
    static QRect cell_rect(int x, int y, int w, int h);
    void place(QWidget* child, int x, int y, int w, int h);
    // After this, close requests close the window.
    void allow_close() { closing_ = true; }

  signals:
    void close_requested();

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    bool closing_ = false;
};

}  // namespace kit::qt

// Screenshots of both layouts, checked for what must be seen in them; the pictures are kept in
// the build directory (screenshots/) for a person to look at.
#include <QDir>
#include <QImage>
#include <QPixmap>
#include <QPlainTextEdit>
#include <string>

#include "kit/qt/console_widget.h"
#include "kit/qt/field_widget.h"
#include "kit/qt/plot_frame.h"
#include "qt_test_support.h"
#include "shell/output.h"
#include "shell/window.h"

namespace {

using dravix_test::QtWindowTest;
using kit::qt::MasterWindow;

// Pixels clearly darker than the light backgrounds: text and lines.
int dark_pixels(const QImage& image, const QRect& area) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (qGray(image.pixel(x, y)) < 100) ++n;
        }
    }
    return n;
}

QImage screenshot(QWidget* window, const char* name) {
    const QImage image = window->grab().toImage();
    QDir().mkpath("screenshots");
    image.save(QString("screenshots/%1.png").arg(name));
    return image;
}

void write_banner() {
    const std::string indent(20, ' ');
    shell::WRITE_OUT_CR(2);
    shell::WRITE_OUT(indent + "DRAVIX2004 Diffractometer Control Program ");
    shell::WRITE_OUT(indent + "      BASE VERSION OF 28-MAR-2006");
    shell::WRITE_OUT_CR(2);
}

// Where a widget lies in its window's screenshot.
QRect in_window(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

TEST_F(QtWindowTest, VirtualLayoutScreenshotShowsConsoleAndTitleLine) {
    shell::CREATE_DUMMY_MASTER();
    write_banner();
    shell::WRITE_OUT("Using VIRTUAL Diffractometer.");
    kit::gmSetTextSetting(shell::GUI_BLOCK.title_line, "Simulation of STOE STADI-4");
    kit::gmSetTextSetting(shell::GUI_BLOCK.matfile, "xtal");
    kit::gmSetWidgetStatus(shell::GUI_BLOCK.console, 1);
    shell::SET_PROMPT("17-DEC-26:21:40:DMDRAVIX>");

    const QImage image = screenshot(backend_.master(shell::GUI_BLOCK.master), "virtual_layout");
    const auto* console = backend_.console(shell::GUI_BLOCK.console);
    EXPECT_GT(dark_pixels(image, in_window(console->output())), 200);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(shell::GUI_BLOCK.title_line))), 50);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(shell::GUI_BLOCK.matfile))), 10);
}

TEST_F(QtWindowTest, RealLayoutScreenshotShowsConsoleStatusPanelAndEmptyPlot) {
    shell::REALMODE = 1;
    shell::CREATE_REAL_MASTER();
    write_banner();
    shell::DISPLAY_SHUTTER(0);
    const QImage image = screenshot(backend_.master(shell::GUI_BLOCK.master), "real_layout");
    const auto* console = backend_.console(shell::GUI_BLOCK.console);
    EXPECT_GT(dark_pixels(image, in_window(console->output())), 200);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(shell::GUI_BLOCK.action))), 20);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(shell::GUI_BLOCK.shutter))), 20);
    // The plot is empty: white inside its border.
    const kit::qt::PlotFrame* frame = backend_.frame(shell::GUI_BLOCK.frame);
    EXPECT_EQ(dark_pixels(image, in_window(frame).adjusted(2, 2, -2, -2)), 0);
}

}  // namespace

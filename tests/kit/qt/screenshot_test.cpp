// Screenshots of both layouts, checked for what must be seen in them; the pictures are kept in
// the test program's directory (screenshots/ in the build directory) for a person to look at.
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMessageBox>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/file_names.h"
#include "core/instrument.h"
#include "core/scan_plot.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "kit/qt/console_widget.h"
#include "kit/qt/field_widget.h"
#include "kit/qt/plot_frame.h"
#include "measure/datacol_params.h"
#include "qt_test_support.h"
#include "shell/main_program.h"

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
    // Beside the test program, wherever it is started from: never into the source tree.
    const QString dir = QCoreApplication::applicationDirPath() + "/screenshots";
    QDir().mkpath(dir);
    image.save(QString("%1/%2.png").arg(dir, name));
    return image;
}

// The console as the program leaves it after start-up.
void write_start_up(bool real) {
    const std::string indent(20, ' ');
    std::vector<std::string> lines = {
        "",
        "",
        indent + "DRAVIX2004 Diffractometer Control Program ",
        indent + "Four-circle diffractometer control and crystallography",
        indent + "      BASE VERSION OF 28-MAR-2006",
        "",
        "",
        "VERSION FOR Laboratory four-circle diffractometer",
        "",
        "",
    };
    if (!real) {
        lines.insert(lines.end(),
                     {"", "Using VIRTUAL Diffractometer.",
                      "No operations on actual machine hardware will be permitted", ""});
    }
    lines.push_back("SUCCESSFULLY OPENED MAT FILE: xtal");
    for (const std::string& line : lines) kit::gmSetTextSetting(core::GUI_BLOCK.console, line);
    kit::gmSetTextSetting(core::GUI_BLOCK.matfile, "xtal");
    kit::gmSetWidgetStatus(core::GUI_BLOCK.console, 1);
    kit::gmSetWidgetProp(core::GUI_BLOCK.console,
                         real ? "17-DEC-26:21:40:DRAVIX>" : "17-DEC-26:21:40:DMDRAVIX>");
}

// Where a widget lies in its window's screenshot.
QRect in_window(const QWidget* w) {
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

TEST_F(QtWindowTest, VirtualLayoutScreenshotShowsConsoleAndTitleLine) {
    core::CREATE_DUMMY_MASTER();
    write_start_up(false);
    kit::gmSetTextSetting(core::GUI_BLOCK.title_line,
                          "Simulation of Laboratory four-circle diffractometer");

    const QImage image = screenshot(backend_.master(core::GUI_BLOCK.master), "virtual_layout");
    const auto* console = backend_.console(core::GUI_BLOCK.console);
    EXPECT_GT(dark_pixels(image, in_window(console->output())), 200);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(core::GUI_BLOCK.title_line))), 50);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(core::GUI_BLOCK.matfile))), 10);
}

TEST_F(QtWindowTest, RealLayoutScreenshotShowsConsoleStatusPanelAndEmptyPlot) {
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    write_start_up(true);
    core::DISPLAY_SHUTTER(0);
    const QImage image = screenshot(backend_.master(core::GUI_BLOCK.master), "real_layout");
    const auto* console = backend_.console(core::GUI_BLOCK.console);
    EXPECT_GT(dark_pixels(image, in_window(console->output())), 200);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(core::GUI_BLOCK.action))), 20);
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(core::GUI_BLOCK.shutter))), 20);
    // The plot is empty: white inside its border.
    const kit::qt::PlotFrame* frame = backend_.frame(core::GUI_BLOCK.frame);
    EXPECT_EQ(dark_pixels(image, in_window(frame).adjusted(2, 2, -2, -2)), 0);
}

// Pixels of one colour within an area.
int pixels_of(const QImage& image, const QRect& area, QColor colour) {
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            if (image.pixelColor(x, y) == colour) ++n;
        }
    }
    return n;
}

TEST_F(QtWindowTest, PlottedScanScreenshotShowsAxisPointsCurveAndMarker) {
    core::REALMODE = 1;
    core::WAVEL.WAVE = 0.7093F;
    core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    core::CREATE_REAL_MASTER();
    write_start_up(true);
    const core::Setting at{{7.04F, 0.0F, 35.26F, 45.0F}};
    core::DISPLAY_ACTION(2, at);
    core::DISPLAY_SHUTTER(1);
    core::DISPLAY_COUNTER(1523.0F);

    // An omega scan of 41 steps over a peak of 1500 counts on a background of 60, and the
    // curve fitted to it, 0.85 of its height, with its centre.
    std::vector<float> x, y, fit;
    for (int i = 0; i < 41; ++i) {
        x.push_back(-0.4F + 0.02F * i);
        const float g = std::exp(-0.5F * std::pow((i - 22) / 4.0F, 2.0F));
        y.push_back(60.0F + 1440.0F * g);
        fit.push_back(60.0F + 0.85F * 1440.0F * g);
    }
    core::PLOTSCAN(at, x, y, 41, 2);
    core::PLOT_DATA_LINE(x, fit, 41, core::PLOT_COLOUR_FIT);
    core::PLOT_MARKER(x[22]);

    const QImage image = screenshot(backend_.master(core::GUI_BLOCK.master), "real_layout_scan");
    const kit::qt::PlotFrame* frame = backend_.frame(core::GUI_BLOCK.frame);
    const QPoint origin = frame->mapTo(frame->window(), QPoint(0, 0));
    auto at_world = [&](float wx, float wy) {
        return image.pixelColor(origin + frame->pixel(wx, wy));
    };
    const QColor black = kit::qt::PlotFrame::colour(1);
    const QColor red = kit::qt::PlotFrame::colour(2);
    const QColor magenta = kit::qt::PlotFrame::colour(5);
    auto world_x = [&](int i) { return (x[i] - x[0]) * core::GUI_BLOCK.XSCALE; };
    auto world_y = [&](float count) { return core::GUI_BLOCK.YSCALE * count + 20.0F; };
    // The axis between two ticks; a point on the flank above the curve and the curve below it;
    // the marker through the highest point, which lies at 0.95 of the usable height.
    EXPECT_EQ(at_world(37.5F, 20.0F), black);
    EXPECT_EQ(at_world(world_x(19), world_y(y[19])), red);
    EXPECT_EQ(at_world(world_x(19), world_y(fit[19])), magenta);
    EXPECT_EQ(at_world(world_x(22), 0.9F * 200.0F), black);
    EXPECT_EQ(at_world(world_x(22) + 1.0F, 0.95F * 180.0F + 20.0F), red);
    // Every point and the whole curve are there; the labels under the axis.
    const QRect inside = in_window(frame).adjusted(1, 1, -1, -1);
    EXPECT_GE(pixels_of(image, inside, red), 41 * 4);
    EXPECT_GE(pixels_of(image, inside, magenta), frame->width() / 2);
    const QRect labels(origin + frame->pixel(0, 10) - QPoint(0, 10), origin + frame->pixel(300, 0));
    EXPECT_GT(dark_pixels(image, labels), 100);
    // The scan panel's fields.
    EXPECT_EQ(backend_.field(core::GUI_BLOCK.scan_type)->text(), "Omega scan  ");
    EXPECT_EQ(backend_.field(core::GUI_BLOCK.scan_max)->text(), "Max:  1500 at    0.040");
    EXPECT_GT(dark_pixels(image, in_window(backend_.field(core::GUI_BLOCK.scan_max))), 50);
}

// The console after a pasted command with its answer and a cell typed ahead behind CELL: each line
// shows behind the prompt it answered, in the order the program took them.
TEST_F(QtWindowTest, PastedAndTypedAheadLinesScreenshotShowsEachBehindItsPrompt) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    core::FILE_NAMES.DATADIR = dir.path().toStdString() + "/";
    core::FILE_NAMES.MATNAME = "xtal";
    core::FILE_NAMES.LMAT = 4;
    core::FILE_NAMES.MATOPEN = 1;
    QFile mat(dir.filePath("xtal.mat"));
    ASSERT_TRUE(mat.open(QIODevice::WriteOnly));
    mat.close();
    core::COMMAND_STATE = {};
    for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
    ASSERT_EQ(crystal::OMTOB(crystal::OMTOB_SILENT), 0);
    core::CREATE_DUMMY_MASTER();
    write_start_up(false);
    kit::gmSetTextSetting(core::GUI_BLOCK.title_line,
                          "Simulation of Laboratory four-circle diffractometer");
    auto* console = backend_.console(core::GUI_BLOCK.console);
    QGuiApplication::clipboard()->setText("SET TITLE\nSilicon standard, 0.3 mm sphere\n");
    QKeyEvent paste(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(console->input(), &paste);
    dravix_test::type_line(console->input(), "CELL");
    dravix_test::type_line(console->input(), "5.4307 5.4307 5.4307 90 90 90");
    dravix_test::type_line(console->input(), "");

    QImage image;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box->button(QMessageBox::Yes)->click();
        } else if (backend_.waiting() && backend_.pending() == 0 && image.isNull()) {
            image = screenshot(backend_.master(core::GUI_BLOCK.master), "typed_ahead");
            console->window()->close();
        }
    });
    poll.start(1);
    shell::run_event_loop();
    poll.stop();
    ASSERT_FALSE(image.isNull());
    const QStringList lines = console->lines();
    const qsizetype cell = lines.indexOf(QRegularExpression(".*:DMDRAVIX>CELL"));
    ASSERT_GT(cell, 0);
    EXPECT_EQ(lines.filter(QRegularExpression(":DMDRAVIX>SET TITLE$")).size(), 1);
    EXPECT_EQ(lines.filter(QRegularExpression("^ +Input new title.*> ?Silicon standard")).size(), 1)
        << lines.join('\n').toStdString();
    EXPECT_TRUE(
        lines.mid(cell).filter(QRegularExpression("^CELL: Input new cell>5\\.4307")).size() == 1)
        << lines.join('\n').toStdString();
    EXPECT_GT(dark_pixels(image, in_window(console->output())), 400);
    core::FILE_NAMES = {};
    core::COMMAND_STATE = {};
    measure::DATACOL_PARAMS = {};
    crystal::CRYSTAL_BLOCK = {};
}

}  // namespace

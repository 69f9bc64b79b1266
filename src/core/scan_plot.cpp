#include "core/scan_plot.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "core/command_state.h"
#include "core/gui_block.h"
#include "core/shell_hooks.h"
#include "kit/kit.h"
#include "runtime/format.h"

namespace core {

static constexpr float SMALLEST_FULL_SCALE = 10.0F;  // counts
static constexpr float SMALLEST_RANGE = 0.01F;       // degrees

// Whether the window has a scan panel to draw into.
static bool has_scan_panel() {
    return REALMODE != 0 && GUI_BLOCK.frame != 0;
}

// How many points can be drawn: n, but no more than either array holds.
static int usable(std::span<const float> x, std::span<const float> y, int n) {
    return std::min({n, static_cast<int>(x.size()), static_cast<int>(y.size())});
}

static float plot_x(float x) {
    return (x - GUI_BLOCK.XMIN) * GUI_BLOCK.XSCALE;
}

static float plot_y(float y) {
    return GUI_BLOCK.YSCALE * y + GUI_BLOCK.Y0;
}

static std::string_view scan_name(int type) {
    switch (type) {
        case 1:
            return "Om-2th scan ";
        case 2:
            return "Omega scan  ";
        case 3:
            return "Chi scan    ";
        case 4:
            return "Phi scan    ";
        case 5:
            return "2Theta scan ";
        default:
            return "Unknown     ";
    }
}

// A count cut to an integer; a count beyond any field stays beyond it.
static long long cut_count(float count) {
    constexpr float LIMIT = 1.0E15F;
    return static_cast<long long>(std::clamp(count, -LIMIT, LIMIT));
}

// The tick labels: each a step position as F8.3, in characters of 5 x 7 world units.
static constexpr int LABEL_CHARS = 8;
static constexpr float LABEL_CHAR_WIDTH = 5.0F;
static constexpr float LABEL_CHAR_HEIGHT = 7.0F;

static void draw_label(float x, float value) {
    kit::MOVTO2(x, 0.5F * GUI_BLOCK.Y0);
    kit::CHASTR(runtime::F(value, LABEL_CHARS, 3));
}

// The axis with its five ticks, and the step positions under the first, the last and the
// three inner ticks.
static void draw_axis(float first, float last, float range) {
    const float xw = GUI_BLOCK.XW;
    const float y0 = GUI_BLOCK.Y0;
    kit::LINCOL(PLOT_COLOUR_AXIS);
    kit::MOVTO2(0.0F, y0);
    kit::LINTO2(xw, y0);
    for (const float tick : {0.0F, xw / 4, xw / 2, 3 * xw / 4, xw}) {
        kit::MOVTO2(tick, y0);
        kit::LINTO2(tick, 0.9F * y0);
    }
    kit::CHASIZ(LABEL_CHAR_WIDTH, LABEL_CHAR_HEIGHT);
    draw_label(0.0F, first);
    // The last label ends at the frame's right edge, so that its last digit is not cut off
    // (from 0.89 of the width its eight characters would pass the edge).
    draw_label(xw - LABEL_CHARS * LABEL_CHAR_WIDTH, last);
    for (int k = 1; k <= 3; ++k) draw_label(k * xw / 4 - 0.07F * xw, first + k * range / 4);
}

// The setting, scan type and rounded indices of the scan in the scan panel.
static void show_scan_fields(const Setting& ang, int type) {
    for (int i = 0; i < 4; ++i) kit::gmSetValueSetting(GUI_BLOCK.scan_angles[i], ang(i + 1));
    kit::gmSetTextSetting(GUI_BLOCK.scan_type, scan_name(type));
    Hkl h;
    // A matrix that gives no indices shows zeros.
    if (setting_indices(ang, h) != 0) h = Hkl{};
    for (int i = 0; i < 3; ++i) kit::gmSetValueSetting(GUI_BLOCK.scan_hkl[i], std::round(h(i + 1)));
}

void PLOTSCAN(const Setting& ang, std::span<const float> x, std::span<const float> y, int n,
              int type) {
    n = usable(x, y, n);
    if (!has_scan_panel() || n < 1) return;
    float ymax = 0.0F;
    int imax = 0;
    for (int i = 0; i < n; ++i) {
        if (y[i] > ymax) {  // the first of equal maxima stays
            ymax = y[i];
            imax = i;
        }
    }
    if (ymax < SMALLEST_FULL_SCALE) ymax = SMALLEST_FULL_SCALE;
    GUI_BLOCK.YSCALE = GUI_BLOCK.U * 0.95F / ymax;
    GUI_BLOCK.XMIN = x[0];
    const float range = x[n - 1] - x[0];
    GUI_BLOCK.XSCALE = range > SMALLEST_RANGE ? GUI_BLOCK.XW / range : GUI_BLOCK.XW * 100.0F;

    kit::gmActivateGraphicsFrame(GUI_BLOCK.frame);
    kit::gmClearGraphicsFrame(GUI_BLOCK.frame);
    const kit::FrameBounds bounds = kit::gmEnqGraphicsFrameBounds(GUI_BLOCK.frame);
    GUI_BLOCK.XORIG = bounds.x;
    GUI_BLOCK.YORIG = bounds.y;
    GUI_BLOCK.XW = bounds.width;
    GUI_BLOCK.H = bounds.height;
    GUI_BLOCK.U = GUI_BLOCK.H - GUI_BLOCK.Y0;

    draw_axis(x[0], x[n - 1], range);
    kit::gmSetTextSetting(GUI_BLOCK.scan_max, "Max: " + runtime::I(cut_count(y[imax]), 5) + " at " +
                                                  runtime::F(x[imax], 8, 3));
    PLOT_DATA_SYMBOL(x, y, n, PLOT_COLOUR_POINTS);
    show_scan_fields(ang, type);
}

// A filled square of 2 x 2 world units around a place; half of one at the frame's edges.
static void square(float left, float right, float yp) {
    kit::RFILL(left, yp - 1.0F, right, yp + 1.0F);
}

void PLOT_DATA_SYMBOL(std::span<const float> x, std::span<const float> y, int n, int colour) {
    n = usable(x, y, n);
    if (!has_scan_panel() || n < 1) return;
    const float xw = GUI_BLOCK.XW;
    const float h = GUI_BLOCK.H;
    kit::LINCOL(colour);
    kit::CHASIZ(7.0F, 10.0F);  // stays for later text, such as the marker's
    square(0.0F, 1.0F, plot_y(y[0]));
    for (int i = 1; i < n - 1; ++i) {
        float xp = plot_x(x[i]);
        float yp = plot_y(y[i]);
        if (xp < 0.0F) xp = 1.0F;
        if (xp > xw) xp = xw - 1.0F;
        if (yp > h) yp = h - 1.0F;
        if (xp > 1.0F && yp > 1.0F) square(xp - 1.0F, xp + 1.0F, yp);
    }
    square(xw - 1.0F, xw, plot_y(y[n - 1]));
    kit::FLUSHG();
}

void PLOT_DATA_LINE(std::span<const float> x, std::span<const float> y, int n, int colour) {
    n = usable(x, y, n);
    if (!has_scan_panel() || n < 1) return;
    kit::LINCOL(colour);
    kit::MOVTO2(0.0F, std::max(plot_y(y[0]), 0.0F));
    for (int i = 1; i < n; ++i) {
        kit::LINTO2(std::clamp(plot_x(x[i]), 0.0F, GUI_BLOCK.XW),
                    std::clamp(plot_y(y[i]), 0.0F, GUI_BLOCK.H));
    }
    kit::FLUSHG();
}

void PLOT_MARKER(float xm) {
    if (!has_scan_panel()) return;
    const float xp = plot_x(xm);
    if (xp < 0.0F || xp > GUI_BLOCK.XW) return;
    const float h = GUI_BLOCK.H;
    kit::LINCOL(PLOT_COLOUR_AXIS);
    kit::MOVTO2(xp, 0.8F * h);
    kit::LINTO2(xp, h);
    kit::MOVTO2(xp, 0.6F * h);
    kit::GSETSTRANGLE(90.0F);
    kit::CHASTR(runtime::F(xm, 9, 4));
    kit::GSETSTRANGLE(0.0F);
    kit::FLUSHG();
}

}  // namespace core

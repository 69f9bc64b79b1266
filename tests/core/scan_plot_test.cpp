// The scan plot's scale, labels, points and overlays, read from the terminal backend's record of
// the drawing operations and of the scan panel's fields.
#include "core/scan_plot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "core/command_state.h"
#include "core/gui_block.h"
#include "core/instrument.h"
#include "core/wavel.h"
#include "core/window.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "support/shell_fixture.h"

namespace {

// One recorded drawing operation: its name and numbers (or its text for CHASTR).
struct Op {
    std::string name;
    std::vector<float> args;
    std::string text;
};

// Formats like a default stream, with six significant digits, so that expected operations can be
// compared with the recorded ones as text.
std::string number(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// Splits a record at its blanks into a name and numbers, stopping at the first item that is no
// number. CHASTR is handled apart because its text may look like a number and its leading blanks
// count.
Op parse(const std::string& recorded) {
    Op op;
    std::istringstream s(recorded);
    s >> op.name;
    if (op.name == "CHASTR") {
        // Position 7 skips the name and one separating blank: "CHASTR   20.000" leaves "  20.000",
        // the full eight characters of a label.
        op.text = recorded.size() > 7 ? recorded.substr(7) : "";
        return op;
    }
    float v = 0;
    while (s >> v) op.args.push_back(v);
    return op;
}

// Prepares a scan plot in real mode with a simple wavelength, senses of +1 and a diagonal UB, so
// that indices can be computed from the setting. A test calls plot() and then reads the recorded
// operations, the panel's widgets or the scales left in GUI_BLOCK.
class ScanPlotTest : public testing_support::ShellTest {
  protected:
    void SetUp() override {
        ShellTest::SetUp();
        core::REALMODE = 1;
        core::WAVEL.WAVE = 1.0F;
        core::SENSE = {1.0F, 1.0F, 1.0F, 1.0F};
        for (int i = 1; i <= 3; ++i) crystal::CRYSTAL_BLOCK.UB(i, i) = 0.1F;
        core::CREATE_REAL_MASTER();
    }

    // Parses the whole record anew at each call, so the result covers everything drawn since the
    // frame was last cleared.
    std::vector<Op> ops() {
        std::vector<Op> result;
        for (const std::string& r : backend().drawing()) result.push_back(parse(r));
        return result;
    }
    std::vector<Op> ops_named(const std::string& name) {
        std::vector<Op> result;
        for (const Op& op : ops()) {
            if (op.name == name) result.push_back(op);
        }
        return result;
    }
    const std::string& text_of(kit::Widget w) { return backend().widget(w).text; }
    double value_of(kit::Widget w) { return backend().widget(w).value; }

    // A scan of n steps of 0.02 degrees from 10 degrees with the counts given.
    void plot(const std::vector<float>& counts, int type = 2) {
        x_.clear();
        for (std::size_t i = 0; i < counts.size(); ++i) x_.push_back(10.0F + 0.02F * i);
        y_ = counts;
        core::PLOTSCAN(setting_, x_, y_, static_cast<int>(counts.size()), type);
    }

    // Passed to PLOTSCAN by plot(), so a test that wants other indices or angles replaces it
    // first.
    core::Setting setting_{{20.0F, 0.5F, 30.0F, 45.0F}};
    // Kept after plot() so that overlay tests can draw the same points again.
    std::vector<float> x_, y_;
};

// Centre height of a recorded filled square.
float square_centre_y(const Op& rfill) {
    // The four numbers are two opposite corners, x before y, so items 1 and 3 are the lower and
    // upper edges.
    return (rfill.args[1] + rfill.args[3]) / 2;
}

TEST_F(ScanPlotTest, HighestCountLiesAtNinetyFivePercentOfTheUsableHeight) {
    plot({10, 40, 500, 60, 20});
    const std::vector<Op> squares = ops_named("RFILL");
    ASSERT_EQ(squares.size(), 5U);
    // The axis lies at 20 and 180 units are usable above it, so the peak stands at 171 + 20 = 191,
    // and one count is 171 / 500 = 0.342 units high.
    EXPECT_NEAR(square_centre_y(squares[2]), 0.95F * 180.0F + 20.0F, 1e-3);
    EXPECT_FLOAT_EQ(core::GUI_BLOCK.YSCALE, 180.0F * 0.95F / 500.0F);
}

TEST_F(ScanPlotTest, CountsBelowTenAreDrawnAgainstAFullScaleOfTen) {
    plot({1, 4, 9, 3, 2});
    EXPECT_FLOAT_EQ(core::GUI_BLOCK.YSCALE, 180.0F * 0.95F / 10.0F);
    // With 17.1 units per count the 9 reaches 153.9 + 20 = 173.9, short of the 95 percent mark.
    // The label still names the true maximum of 9, not the 10 used for the scale.
    EXPECT_NEAR(square_centre_y(ops_named("RFILL")[2]), 9 * 17.1F + 20.0F, 1e-3);
    EXPECT_EQ(text_of(core::GUI_BLOCK.scan_max), "Max:     9 at   10.040");
}

TEST_F(ScanPlotTest, FirstOfEqualMaximaIsNamed) {
    // The later 80 lies at 10.120, which would be named if an equal count replaced the maximum
    // found before.
    plot({5, 20, 80, 30, 40, 60, 80, 10});  // steps 3 and 7
    EXPECT_EQ(text_of(core::GUI_BLOCK.scan_max), "Max:    80 at   10.040");
}

TEST_F(ScanPlotTest, MaximumCountIsCutToAnIntegerOfFiveColumns) {
    struct Case {
        float count;
        const char* shown;
    };
    // 1234.9 loses its fraction rather than being rounded up, and six digits overflow the field
    // into asterisks. 99999.9 joins both rules: rounded it would need six digits, cut it still
    // fits.
    const Case cases[] = {
        {1234.9F, "Max:  1234 at   10.020"},
        {123456.0F, "Max: ***** at   10.020"},
        {99999.9F, "Max: 99999 at   10.020"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        plot({1, c.count, 2});
        EXPECT_EQ(text_of(core::GUI_BLOCK.scan_max), c.shown);
    }
}

TEST_F(ScanPlotTest, NarrowScansAreScaledAtAHundredTimesTheFrameWidthPerDegree) {
    struct Case {
        float first, last;
        float xscale;
    };
    // Spans below 0.01 degrees are scaled as if they were 0.01, or 30000 units per degree, which
    // also keeps a span of zero from being a divisor. From there on the scale is 300 / span: 0.02
    // degrees give 15000 and 2 degrees give 150.
    const Case cases[] = {
        {0.0F, 0.01F, 300.0F * 100.0F}, {5.0F, 5.005F, 300.0F * 100.0F},
        {7.0F, 7.0F, 300.0F * 100.0F},  {0.0F, 0.02F, 300.0F / 0.02F},
        {10.0F, 12.0F, 150.0F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.last);
        const std::vector<float> x = {c.first, (c.first + c.last) / 2, c.last};
        const std::vector<float> y = {1, 2, 3};
        core::PLOTSCAN(setting_, x, y, 3, 2);
        EXPECT_FLOAT_EQ(core::GUI_BLOCK.XSCALE, c.xscale);
        EXPECT_EQ(core::GUI_BLOCK.XMIN, c.first);
    }
}

TEST_F(ScanPlotTest, DrawsTheAxisTicksAndFiveLabels) {
    std::vector<float> counts(101, 5.0F);
    x_.clear();
    for (int i = 0; i <= 100; ++i) x_.push_back(20.0F + 0.04F * i);  // 20 to 24 degrees
    core::PLOTSCAN(setting_, x_, counts, 101, 1);
    // The ticks stand every 300 / 4 = 75 units and run from the axis at 20 down to 18. The two end
    // labels are written before the three inner ones. A label is 8 x 5 = 40 units wide, so the
    // last starts at 300 - 40 = 260, and the inner ones start 21 units left of their ticks, as in
    // 75 - 21 = 54.
    const std::vector<std::string> expected = {
        "LINCOL 1",      "MOVTO2 0 20",     "LINTO2 300 20", "MOVTO2 0 20",
        "LINTO2 0 18",   "MOVTO2 75 20",    "LINTO2 75 18",  "MOVTO2 150 20",
        "LINTO2 150 18", "MOVTO2 225 20",   "LINTO2 225 18", "MOVTO2 300 20",
        "LINTO2 300 18", "CHASIZ 5 7",      "MOVTO2 0 10",   "CHASTR   20.000",
        "MOVTO2 260 10", "CHASTR   24.000", "MOVTO2 54 10",  "CHASTR   21.000",
        "MOVTO2 129 10", "CHASTR   22.000", "MOVTO2 204 10", "CHASTR   23.000",
    };
    const std::vector<std::string>& drawn = backend().drawing();
    ASSERT_GE(drawn.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(drawn[i], expected[i]);
    }
    // Then the points, in the points' colour.
    EXPECT_EQ(drawn[expected.size()], "LINCOL 2");
    EXPECT_EQ(drawn[expected.size() + 1], "CHASIZ 7 10");
}

// Every tick label lies whole within the frame, its eight characters of 5 world units each: the
// last no less than the others, whatever the scan's range and sign.
TEST_F(ScanPlotTest, TickLabelsLieWholeWithinTheFrame) {
    struct Case {
        float first, last;
    };
    // Signs and sizes that strain the label: "-359.500" and "1234.500" fill all eight characters,
    // and the second range crosses zero.
    const Case cases[] = {
        {41.385F, 41.985F}, {-0.2F, 0.4F}, {-359.5F, -358.0F}, {1234.5F, 1300.0F}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " to " << c.last);
        const std::vector<float> x = {c.first, (c.first + c.last) / 2, c.last};
        const std::vector<float> y = {1, 2, 3};
        core::PLOTSCAN(setting_, x, y, 3, 2);
        // A new PLOTSCAN starts a fresh record, so the labels of an earlier case are not counted
        // again.
        const std::vector<Op> drawn = ops();
        int labels = 0;
        // Starts at 1 because a label is known by the MOVTO2 just before its CHASTR, which also
        // gives its left end.
        for (std::size_t i = 1; i < drawn.size(); ++i) {
            if (drawn[i].name != "CHASTR" || drawn[i - 1].name != "MOVTO2") continue;
            if (drawn[i - 1].args[1] != 10.0F) continue;  // the marker's text stands higher
            ++labels;
            const float left = drawn[i - 1].args[0];
            EXPECT_EQ(drawn[i].text.size(), 8U) << drawn[i].text;
            EXPECT_GE(left, 0.0F) << drawn[i].text;
            // In effect no label may start to the right of 260.
            EXPECT_LE(left + 8 * 5.0F, 300.0F) << drawn[i].text;
        }
        EXPECT_EQ(labels, 5);
    }
}

TEST_F(ScanPlotTest, NamesTheScanType) {
    struct Case {
        int type;
        const char* name;
    };
    // The names are padded to 12 characters, so a short name overwrites the whole of a longer one.
    // Types 0 and 7 stand for numbers without a name.
    const Case cases[] = {
        {1, "Om-2th scan "}, {2, "Omega scan  "}, {3, "Chi scan    "}, {4, "Phi scan    "},
        {5, "2Theta scan "}, {7, "Unknown     "}, {0, "Unknown     "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        plot({1, 2, 3}, c.type);
        EXPECT_EQ(text_of(core::GUI_BLOCK.scan_type), c.name);
    }
}

TEST_F(ScanPlotTest, ShowsTheSettingOfTheScan) {
    plot({1, 2, 3});
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(static_cast<float>(value_of(core::GUI_BLOCK.scan_angles[i])),
                        setting_(i + 1));
    }
}

// The 2theta (other angles 0) at which HCALC comes nearest to `target` as index `which`: UB is a
// signed permutation times 1/8 that brings the first axis to that index, so the index is
// 8 x 2 sin(theta) / lambda, and the 2theta values near the one wanted are tried in turn.
core::Setting setting_for_index(int which, float target) {
    // Changes the global UB on purpose and leaves it so: the caller's HCALC and the plot that
    // follows must use the same matrix as the search.
    core::Mat3& ub = crystal::CRYSTAL_BLOCK.UB;
    ub = core::Mat3{};
    // The sign of the index goes into the matrix, so the search itself deals only with positive
    // 2theta.
    ub(1, which) = target < 0 ? -0.125F : 0.125F;
    // The other two axes fill the remaining columns in turn, for which = 2 as ub(2, 1) and ub(3,
    // 3), which keeps the matrix invertible.
    int row = 2;
    for (int j = 1; j <= 3; ++j) {
        if (j != which) ub(row++, j) = 0.125F;
    }
    // Solves index = 16 sin(theta) for 2theta in degrees. For 1.5 that is twice the arcsine of
    // 0.09375, about 10.76 degrees.
    float two_theta =
        static_cast<float>(2.0 * std::asin(std::fabs(target) / 16.0) * 180.0 / std::numbers::pi);
    // Steps back 5000 neighbouring floats, so that the 10000 tried next lie on both sides of the
    // computed angle. Rounding in HCALC may put the exact index at a neighbour of it.
    for (int i = 0; i < 5000; ++i) two_theta = std::nextafter(two_theta, 0.0F);
    core::Setting best;
    float miss = 1.0F;
    // Ends early once an exact hit brings the miss to zero. Otherwise the nearest setting is
    // returned, and the caller has to test how near it is.
    for (int i = 0; i < 10000 && miss > 0.0F; ++i, two_theta = std::nextafter(two_theta, 180.0F)) {
        core::Setting s{{two_theta, 0.0F, 0.0F, 0.0F}};
        core::Hkl h;
        if (crystal::HCALC(s, h) != 0) continue;
        if (std::fabs(h(which) - target) < miss) {
            miss = std::fabs(h(which) - target);
            best = s;
        }
    }
    return best;
}

TEST_F(ScanPlotTest, RoundsTheIndicesHalvesAwayFromZero) {
    struct Case {
        int which;
        float index;
        bool half;
        double shown;
    };
    // The halves tell the rounding rules apart: half to even would turn -0.5 into 0, and adding
    // 0.5 before rounding down would turn -1.5 into -1. 2.49 shows that the indices are not simply
    // rounded up.
    const Case cases[] = {{1, 1.5F, true, 2.0},
                          {2, -0.5F, true, -1.0},
                          {3, 2.49F, false, 2.0},
                          {1, -1.5F, true, -2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "index " << c.which << " = " << c.index);
        // Replaces the fixture's setting, which plot() hands to PLOTSCAN below.
        setting_ = setting_for_index(c.which, c.index);
        core::Setting s = setting_;
        core::Hkl h;
        ASSERT_EQ(crystal::HCALC(s, h), 0);
        // A half must be met exactly for its rounding to be tried.
        ASSERT_NEAR(h(c.which), c.index, 1e-5);
        // Only a half needs the exact value, since 2.49 rounds to 2 even when it is off by the
        // 1e-5 allowed above.
        if (c.half) {
            ASSERT_EQ(h(c.which), c.index);
        }
        plot({1, 2, 3});
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(value_of(core::GUI_BLOCK.scan_hkl[i - 1]), i == c.which ? c.shown : 0.0);
        }
    }
}

TEST_F(ScanPlotTest, PointsAreSquaresWithHalfSquaresAtTheEdges) {
    // Positions 10.0 .. 10.4 (0.02 apart) fill the frame: XSCALE 750 per degree.
    plot({100, 100, 250, 100, 100, 100, 100, 100, 100, 100, 100,
          100, 100, 100, 100, 100, 100, 100, 100, 100, 100});
    const std::vector<Op> squares = ops_named("RFILL");
    ASSERT_EQ(squares.size(), 21U);
    // With a maximum of 250 a count is 171 / 250 = 0.684 units high, so 100 counts stand at 88.4.
    const float y100 = core::GUI_BLOCK.YSCALE * 100 + 20;
    // The first point lies at x = 0, so the left half of its square is dropped and 0 to 1 remains.
    // The last, at x = 300, keeps 299 to 300 in the same way.
    EXPECT_EQ(squares.front().args[0], 0.0F);
    EXPECT_EQ(squares.front().args[2], 1.0F);
    EXPECT_NEAR(squares.front().args[1], y100 - 1, 1e-3);
    EXPECT_EQ(squares.back().args[0], 299.0F);
    EXPECT_EQ(squares.back().args[2], 300.0F);
    // The third point: 2 x 2 around (0.04 x 750, top).
    EXPECT_NEAR(squares[2].args[0], 29.0F, 1e-3);
    EXPECT_NEAR(squares[2].args[2], 31.0F, 1e-3);
    EXPECT_NEAR(squares[2].args[1], 0.95F * 180 + 20 - 1, 1e-3);
    EXPECT_NEAR(squares[2].args[3], 0.95F * 180 + 20 + 1, 1e-3);
}

TEST_F(ScanPlotTest, InnerPointsOutsideTheFrameAreHeldOrLeftOut) {
    plot({100, 100, 100, 100, 100});
    // Overlaid points in the same scale: above the frame, below the frame, left and right.
    const std::vector<float> x = {10.0F, 10.02F, 10.04F, 9.0F, 11.0F, 10.08F};
    // At 1.71 units per count, 400 counts would stand at 704 and -50 at -65.5. At 3750 units per
    // degree, 9 degrees lies far to the left and 11 degrees far to the right.
    const std::vector<float> y = {100, 400, -50, 100, 100, 100};
    // Empties the record but leaves the scales in GUI_BLOCK, so only the overlay's squares are
    // counted while the scan's scale still holds.
    backend().clear_frame(core::GUI_BLOCK.frame);
    core::PLOT_DATA_SYMBOL(x, y, 6, 2);
    const std::vector<Op> squares = ops_named("RFILL");
    // First and last, the high point held under the top, the point right of the frame at its
    // right edge; the low point and the one left of the frame are not drawn.
    ASSERT_EQ(squares.size(), 4U);
    // Held one unit inside the top of 200, so that the square of 2 x 2 still fits in the frame.
    EXPECT_NEAR(square_centre_y(squares[1]), 199.0F, 1e-3);
    EXPECT_NEAR((squares[2].args[0] + squares[2].args[2]) / 2, 299.0F, 1e-3);
}

TEST_F(ScanPlotTest, FittedCurveStartsAtTheLeftEdgeAndStaysInTheFrame) {
    plot({100, 100, 100, 100, 100});
    backend().clear_frame(core::GUI_BLOCK.frame);
    // Each point but the second leaves the frame. Unlike the symbols, points of the line are held
    // at the edges and not left out: 9 degrees with 1000 counts becomes 0 200, and 10.08 degrees
    // with -300 counts becomes 300 0.
    const std::vector<float> x = {10.0F, 10.04F, 9.0F, 10.08F, 12.0F};
    const std::vector<float> y = {-500, 100, 1000, -300, 50};
    core::PLOT_DATA_LINE(x, y, 5, core::PLOT_COLOUR_FIT);
    const std::vector<std::string>& drawn = backend().drawing();
    // Computed in float like the scale itself, because the heights are compared as formatted text.
    // They come to 105.5 for 50 counts and 191 for 100.
    const float y50 = core::GUI_BLOCK.YSCALE * 50 + 20;
    const float y100 = core::GUI_BLOCK.YSCALE * 100 + 20;
    const std::vector<std::string> expected = {
        "LINCOL 5",     "MOVTO2 0 0",   "LINTO2 150 " + number(y100),
        "LINTO2 0 200", "LINTO2 300 0", "LINTO2 300 " + number(y50),
    };
    EXPECT_EQ(drawn, expected);
}

TEST_F(ScanPlotTest, MarkerIsDrawnOnlyWithinTheScan) {
    plot({1, 2, 3, 2, 1});  // 10.00 to 10.08 degrees
    backend().clear_frame(core::GUI_BLOCK.frame);
    // One step of 0.01 degrees beyond either end is already outside, and then not even the colour
    // is set.
    for (const float outside : {9.99F, 10.09F, -10.0F}) {
        SCOPED_TRACE(outside);
        core::PLOT_MARKER(outside);
        EXPECT_TRUE(backend().drawing().empty());
    }
    core::PLOT_MARKER(10.04F);
    const std::vector<Op> drawn = ops();
    // Colour, two operations for the line, a move to the text, the turn, the text and the turn
    // back.
    ASSERT_EQ(drawn.size(), 7U);
    EXPECT_EQ(drawn[0].name, "LINCOL");
    EXPECT_EQ(drawn[0].args[0], 1.0F);
    // 0.04 degrees past the start at 3750 units per degree is the middle of the frame. The line
    // runs from 160 to 200, and its text starts below it at 120.
    EXPECT_NEAR(drawn[1].args[0], 150.0F, 0.01);
    EXPECT_FLOAT_EQ(drawn[1].args[1], 160.0F);
    EXPECT_FLOAT_EQ(drawn[2].args[1], 200.0F);
    EXPECT_FLOAT_EQ(drawn[3].args[1], 120.0F);
    EXPECT_EQ(backend().drawing()[4], "GSETSTRANGLE 90");
    EXPECT_EQ(drawn[5].text, "  10.0400");
    // The angle must go back to 0, or later labels would be written turned as well.
    EXPECT_EQ(backend().drawing()[6], "GSETSTRANGLE 0");
}

TEST_F(ScanPlotTest, OverlaysUseTheScaleOfTheLastScan) {
    plot({1, 2, 3, 2, 1});
    // Read before the overlays are drawn and compared exactly afterwards: a marker or curve that
    // set its own scale would no longer match the points already plotted.
    const float xscale = core::GUI_BLOCK.XSCALE;
    const float yscale = core::GUI_BLOCK.YSCALE;
    core::PLOT_MARKER(10.02F);
    core::PLOT_DATA_LINE(x_, y_, 5, core::PLOT_COLOUR_FIT);
    EXPECT_EQ(core::GUI_BLOCK.XSCALE, xscale);
    EXPECT_EQ(core::GUI_BLOCK.YSCALE, yscale);
}

TEST_F(ScanPlotTest, VirtualModeHasNoPlot) {
    // Switched only after SetUp has run in real mode, so it is the mode itself that stops the
    // drawing. The scan type keeps its earlier text, which shows that the panel's fields are left
    // alone too.
    core::REALMODE = 0;
    plot({1, 2, 3});
    core::PLOT_MARKER(10.02F);
    core::PLOT_DATA_LINE(x_, y_, 3, core::PLOT_COLOUR_FIT);
    EXPECT_TRUE(backend().drawing().empty());
    EXPECT_EQ(text_of(core::GUI_BLOCK.scan_type), "Scan Type");
}

TEST_F(ScanPlotTest, ScanWithoutPointsDrawsNothing) {
    plot({1, 2, 3});
    // A copy, since a reference to the backend's record would be compared with itself. Neither
    // empty arrays nor a count of 0 with filled ones may clear the plot on show.
    const std::vector<std::string> before = backend().drawing();
    const std::vector<float> none;
    core::PLOTSCAN(setting_, none, none, 0, 2);
    core::PLOTSCAN(setting_, x_, y_, 0, 2);
    EXPECT_EQ(backend().drawing(), before);
    // More points asked for than the arrays hold: only those held are drawn.
    core::PLOTSCAN(setting_, x_, y_, 50, 2);
    EXPECT_EQ(ops_named("RFILL").size(), 3U);
}

}  // namespace

// Both layouts of the main window, built by the shell on the Qt backend: every field where the
// grid puts it, with its text or value, and the console and graphics frame.
#include <QPlainTextEdit>
#include <vector>

#include "core/window.h"
#include "kit/qt/console_widget.h"
#include "kit/qt/field_widget.h"
#include "kit/qt/plot_frame.h"
#include "qt_test_support.h"
#include "support/case_names.h"

namespace {

using dravix_test::QtWindowTest;
using kit::qt::FieldWidget;
using kit::qt::MasterWindow;

// One expected field, placed in grid cells rather than pixels. There is no height because the test
// looks up each field as one cell high. The shown text is compared exactly, so the padding blanks
// of a value count.
struct FieldCase {
    int x, y, w;
    const char* shown;  // the text as shown
    bool value;         // a value field (boxed, right-aligned)
};

// The fields of the real layout as they stand at start.
const std::vector<FieldCase> REAL_FIELDS = {
    {1, 13, 3, "Angles:", false},  {4, 13, 2, "   0.00", true},
    {6, 13, 2, "   0.00", true},   {8, 13, 2, "   0.00", true},
    {10, 13, 2, "   0.00", true},  {2, 14, 1, "hkl:", false},
    {4, 14, 1, "   0", true},      {5, 14, 1, "   0", true},
    {6, 14, 1, "   0", true},      {1, 27, 4, "Scan Type", false},
    {6, 27, 8, "  ", false},       {12, 13, 3, "Datafile:", false},
    {15, 13, 5, "", false},        {12, 14, 3, "Mat file:", false},
    {15, 14, 5, "", false},        {12, 19, 3, "Count Rate", false},
    {15, 19, 2, "     0", true},   {12, 20, 6, "", false},
    {12, 21, 3, "Slits", false},   {16, 21, 2, "    0.00", true},
    {18, 21, 2, "    0.00", true}, {12, 23, 1, "hkl:", false},
    {14, 23, 4, "", false},        {12, 24, 2, "   0.00", true},
    {14, 24, 2, "   0.00", true},  {16, 24, 2, "   0.00", true},
    {18, 24, 2, "   0.00", true},  {12, 25, 6, "WAITING", false},
};

// These rows lie directly under the virtual console, which takes rows 0 to 19, and fill the
// window's 22 rows.
const std::vector<FieldCase> VIRTUAL_FIELDS = {
    {0, 20, 2, "Mat file:", false},
    {2, 20, 3, "", false},
    {0, 21, 26, "", false},
};

// One layout and what it must produce. The field list is held by address, so it has to outlive the
// test cases, which the namespace-scope vectors do.
struct LayoutCase {
    const char* name;
    void (*create)();
    int height;          // of the master window, in cells
    int console_height;  // in cells
    const std::vector<FieldCase>* fields;
    bool frame;
};

using testing_support::PrintTo;

// The heights fit the field tables: the real console takes rows 0 to 12, its fields start at row
// 13, and the last row used, 27, makes 28 rows.
const LayoutCase LAYOUTS[] = {
    {"real", core::CREATE_REAL_MASTER, 28, 13, &REAL_FIELDS, true},
    {"virtual", core::CREATE_DUMMY_MASTER, 22, 20, &VIRTUAL_FIELDS, false},
};

class LayoutTest : public QtWindowTest, public testing::WithParamInterface<LayoutCase> {};

// Fields are looked up by their rectangle, without the stored handles. Since the expected
// rectangles all differ, the equal count together with a match for each one also rules out stray
// or doubled fields.
TEST_P(LayoutTest, PutsEveryFieldOnTheGrid) {
    const LayoutCase& layout = GetParam();
    layout.create();
    MasterWindow* master = backend_.master(core::GUI_BLOCK.master);
    ASSERT_NE(master, nullptr);
    EXPECT_TRUE(master->isVisible());
    EXPECT_EQ(master->windowTitle(), "DRAVIX04");
    EXPECT_EQ(master->size(),
              QSize(26 * MasterWindow::CELL_WIDTH + 2 * MasterWindow::BORDER,
                    layout.height * MasterWindow::CELL_HEIGHT + 2 * MasterWindow::BORDER));

    const QList<FieldWidget*> fields = master->findChildren<FieldWidget*>();
    // The cast is there because Qt's list size is signed and the vector's is not.
    EXPECT_EQ(fields.size(), static_cast<qsizetype>(layout.fields->size()));
    for (const FieldCase& c : *layout.fields) {
        SCOPED_TRACE(testing::Message()
                     << layout.name << " field at (" << c.x << ", " << c.y << ") " << c.shown);
        const QRect where = MasterWindow::cell_rect(c.x, c.y, c.w, 1);
        const FieldWidget* found = nullptr;
        for (const FieldWidget* f : fields) {
            if (f->geometry() == where) found = f;
        }
        // A missing field ends the test here, before the null pointer is used; the trace names its
        // layout, cell and text.
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->text(), c.shown);
        EXPECT_EQ(found->is_value_field(), c.value);
    }
}

TEST_P(LayoutTest, HasTheConsoleDisabledInItsFixedPitchFont) {
    const LayoutCase& layout = GetParam();
    layout.create();
    kit::qt::ConsoleWidget* console = backend_.console(core::GUI_BLOCK.console);
    ASSERT_NE(console, nullptr);
    EXPECT_EQ(console->geometry(), MasterWindow::cell_rect(0, 0, 26, layout.console_height));
    EXPECT_FALSE(console->input()->isEnabled());
    EXPECT_EQ(console->input()->maxLength(), 80);
    // QFontInfo describes the font actually in use, while the QFont itself only holds what was
    // requested.
    EXPECT_TRUE(QFontInfo(console->output()->font()).fixedPitch());
    EXPECT_EQ(console->output()->font().pointSize(), 10);
    // In Qt a maximum of 0 means no limit, so a console left unbounded fails here as well as one
    // that keeps too few lines.
    EXPECT_GE(console->output()->maximumBlockCount(), 200);
}

TEST_P(LayoutTest, HasTheGraphicsFrameInTheRealLayoutOnly) {
    const LayoutCase& layout = GetParam();
    layout.create();
    kit::qt::PlotFrame* frame = backend_.frame(core::GUI_BLOCK.frame);
    // Checks both directions: a missing frame in the real layout and an unexpected one in the
    // virtual layout both fail.
    ASSERT_EQ(frame != nullptr, layout.frame);
    if (frame == nullptr) return;
    EXPECT_EQ(frame->geometry(), MasterWindow::cell_rect(1, 15, 10, 12));
    // The frame's own coordinates start at 0, 0 and span 300 by 200, whatever pixel size its 10 by
    // 12 cells have.
    const kit::FrameBounds b = kit::gmEnqGraphicsFrameBounds(core::GUI_BLOCK.frame);
    EXPECT_EQ(b.x, 0.0F);
    EXPECT_EQ(b.y, 0.0F);
    EXPECT_EQ(b.width, 300.0F);
    EXPECT_EQ(b.height, 200.0F);
}

INSTANTIATE_TEST_SUITE_P(BothLayouts, LayoutTest, testing::ValuesIn(LAYOUTS),
                         testing_support::CaseName{});

// The layout test never uses the handles, so swapped ones would pass there. Here each handle is
// followed to its field, and the rectangle tells which field it is.
TEST_F(QtWindowTest, RealLayoutHandlesReachTheirFields) {
    core::CREATE_REAL_MASTER();
    const core::GuiBlock& g = core::GUI_BLOCK;
    EXPECT_EQ(backend_.field(g.action)->geometry(), MasterWindow::cell_rect(12, 25, 6, 1));
    EXPECT_EQ(backend_.field(g.scan_type)->geometry(), MasterWindow::cell_rect(1, 27, 4, 1));
    EXPECT_EQ(backend_.field(g.scan_max)->geometry(), MasterWindow::cell_rect(6, 27, 8, 1));
    EXPECT_EQ(backend_.field(g.hkl)->geometry(), MasterWindow::cell_rect(14, 23, 4, 1));
    // Angle fields are two cells wide, hence the step of 2: columns 4, 6, 8, 10 in row 13 and 12,
    // 14, 16, 18 in row 24.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(backend_.field(g.scan_angles[i])->geometry(),
                  MasterWindow::cell_rect(4 + 2 * i, 13, 2, 1));
        EXPECT_EQ(backend_.field(g.angles[i])->geometry(),
                  MasterWindow::cell_rect(12 + 2 * i, 24, 2, 1));
    }
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(backend_.field(g.scan_hkl[i])->geometry(),
                  MasterWindow::cell_rect(4 + i, 14, 1, 1));
    }
}

// The texts are read back straight after the display calls, with no event processing in between.
TEST_F(QtWindowTest, StatusPanelUpdatesShowAtOnce) {
    core::REALMODE = 1;
    core::CREATE_REAL_MASTER();
    core::DISPLAY_SHUTTER(1);
    core::DISPLAY_COUNTER(1234.4F);
    const float slits[2] = {1.5F, -2.25F};
    core::DISPLAY_SLITS(slits);
    const core::GuiBlock& g = core::GUI_BLOCK;
    EXPECT_EQ(backend_.field(g.shutter)->text(), "Shutter: open");
    // The rate is shown in six columns without decimals, so 1234.4 becomes 1234 after two blanks.
    EXPECT_EQ(backend_.field(g.count_rate)->text(), "  1234");
    // Slits take eight columns with two decimals, the minus sign using one of the padding columns.
    // Both test values are exact in binary, so rounding plays no part.
    EXPECT_EQ(backend_.field(g.slits[0])->text(), "    1.50");
    EXPECT_EQ(backend_.field(g.slits[1])->text(), "   -2.25");
}

}  // namespace

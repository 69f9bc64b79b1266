// Space-group processing, the centring test and the operator test.
#include "crystal/symmetry.h"

#include <gtest/gtest.h>

#include <string>

#include "crystal/space_group.h"
#include "crystal/symgen.h"
#include "support/shell_fixture.h"

namespace {

core::Hkl hkl(float h, float k, float l) {
    core::Hkl v;
    v(1) = h;
    v(2) = k;
    v(3) = l;
    return v;
}

// The symbol processed as the dialog leaves it in the record.
int process(const char* symbol) {
    crystal::SPACE_GROUP = {};
    crystal::SPACE_GROUP.SPG = symbol;
    return crystal::SYMMETRY();
}

bool allowed(float h, float k, float l) {
    const core::Hkl v = hkl(h, k, l);
    return crystal::LATABS(v) == 1 && crystal::ISPABS(v) == 1;
}

TEST(Symmetry, BlankSymbolIsP1AndAllowsEverything) {
    ASSERT_EQ(process(""), 0);
    const crystal::SpaceGroup& sg = crystal::SPACE_GROUP;
    EXPECT_EQ(sg.SPG.view(), "p 1                 ");
    EXPECT_EQ(sg.NOPS, 1);
    EXPECT_EQ(sg.NCENT, 0);
    EXPECT_EQ(sg.ICENTRIC, 0);
    for (const auto& v : {hkl(0, 0, 1), hkl(1, 0, 0), hkl(-3, 5, 7), hkl(0, 0, 0)}) {
        EXPECT_EQ(crystal::LATABS(v), 1);
        EXPECT_EQ(crystal::ISPABS(v), 1);
    }
}

TEST(Symmetry, TypedUpperCaseSymbolIsLowerCasedAndRead) {
    ASSERT_EQ(process("P 21/C"), 0);
    const crystal::SpaceGroup& sg = crystal::SPACE_GROUP;
    EXPECT_EQ(sg.SPG.trimmed(), "p 21/c");
    EXPECT_EQ(sg.NOPS, 2);
    EXPECT_EQ(sg.ICENTRIC, 1);
    EXPECT_EQ(sg.NCENT, 0);
    // Operator 2: (-x, y+1/2, -z+1/2), rotation row by row.
    const std::array<std::array<float, 3>, 3> twofold = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    EXPECT_EQ(sg.R[1], twofold);
    EXPECT_EQ(sg.T[1], (std::array<float, 3>{0.0f, 0.5f, 0.5f}));
    for (int k = -7; k <= 7; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(crystal::ISPABS(hkl(0, static_cast<float>(k), 0)), k % 2 == 0 ? 1 : 0);
        EXPECT_EQ(crystal::ISPABS(hkl(3, 0, static_cast<float>(k))), k % 2 == 0 ? 1 : 0);
    }
    EXPECT_EQ(crystal::ISPABS(hkl(0, 2, 0)), 1);
    EXPECT_EQ(crystal::ISPABS(hkl(1, 0, 2)), 1);
    EXPECT_EQ(crystal::ISPABS(hkl(1, 1, 1)), 1);
    EXPECT_EQ(crystal::ISPABS(hkl(1, 1, 0)), 1);
}

TEST(Symmetry, LatticeLetterGivesTheCentringVectors) {
    struct Case {
        const char* symbol;
        int ncent;
        bool (*allowed)(int h, int k, int l);
    };
    const Case cases[] = {
        {"p n m a", 0, [](int, int, int) { return true; }},
        {"c 1 2/c 1", 1, [](int h, int k, int) { return (h + k) % 2 == 0; }},
        {"a m m 2", 1, [](int, int k, int l) { return (k + l) % 2 == 0; }},
        {"f m -3 m", 3, [](int h, int k, int l) { return (h + k) % 2 == 0 && (k + l) % 2 == 0; }},
        {"i 4/m m m", 1, [](int h, int k, int l) { return (h + k + l) % 2 == 0; }},
        {"r -3 m", 2, [](int h, int k, int l) { return (-h + k + l) % 3 == 0; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_EQ(process(c.symbol), 0);
        EXPECT_EQ(crystal::SPACE_GROUP.NCENT, c.ncent);
        for (int h = -4; h <= 4; ++h) {
            for (int k = -4; k <= 4; ++k) {
                for (int l = -4; l <= 4; ++l) {
                    const core::Hkl v =
                        hkl(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
                    ASSERT_EQ(crystal::LATABS(v), c.allowed(h, k, l) ? 1 : 0)
                        << h << " " << k << " " << l;
                }
            }
        }
    }
}

// The empty record of start-up: no centring, no operators; nothing is called absent.
TEST(Symmetry, EmptyRecordCallsNothingAbsent) {
    crystal::SPACE_GROUP = {};
    for (const auto& v : {hkl(0, 0, 1), hkl(1, 2, 3), hkl(-2, 0, 5)}) {
        EXPECT_EQ(crystal::LATABS(v), 1);
        EXPECT_EQ(crystal::ISPABS(v), 1);
    }
}

// Reflections that a structure-factor test at three fixed positions would call absent.
TEST(Symmetry, SpecialReflectionsOfHighSymmetryAreAllowed) {
    struct Case {
        const char* symbol;
        float h, k, l;
        bool allowed;
    };
    const Case cases[] = {
        {"p -4 3 n", 2, 1, 0, true},    {"p m -3 m", 5, 3, 3, true},
        {"p 63/m m c", 1, 0, 7, true},  {"p 63/m m c", 0, 0, 7, false},
        {"p 63/m m c", 1, 1, 7, false}, {"p -4 3 n", 1, 1, 0, true},
        {"p -4 3 n", 1, 1, 1, false},   {"f d -3 m", 2, 0, 0, false},
        {"f d -3 m", 4, 0, 0, true},    {"f d -3 m", 4, 2, 0, false},
        {"i a -3 d", 4, 2, 0, true},    {"i a -3 d", 0, 0, 6, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " " + std::to_string(c.h) + " " + std::to_string(c.k) +
                     " " + std::to_string(c.l));
        ASSERT_EQ(process(c.symbol), 0);
        EXPECT_EQ(allowed(c.h, c.k, c.l), c.allowed);
    }
}

// Screw axes and centring far out in index space, where the phases are large numbers.
TEST(Symmetry, ScrewAndCentringConditionsHoldForLargeIndices) {
    struct Case {
        const char* symbol;
        int period;  // 0 0 l allowed only for l a multiple of this
    };
    const Case cases[] = {{"p 31", 3}, {"p 61 2 2", 6}, {"p 43 21 2", 4}, {"f d -3 m", 4},
                          {"r 3", 3},  {"i 41/a", 4},   {"p 65", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_EQ(process(c.symbol), 0);
        for (int l = -150; l <= 150; ++l) {
            ASSERT_EQ(allowed(0, 0, static_cast<float>(l)), l % c.period == 0) << l;
        }
    }
}

TEST(Symmetry, SameSymbolGivesTheSameRecordWhateverCameBefore) {
    ASSERT_EQ(process("c m c a"), 0);
    const crystal::SpaceGroup first = crystal::SPACE_GROUP;
    for (const char* before : {"f d -3 m", "r -3 c", "i 41/a c d", "p 1"}) {
        SCOPED_TRACE(before);
        ASSERT_EQ(process(before), 0);
        crystal::SPACE_GROUP.SPG = "c m c a";
        ASSERT_EQ(crystal::SYMMETRY(), 0);
        const crystal::SpaceGroup& again = crystal::SPACE_GROUP;
        EXPECT_EQ(again.R, first.R);
        EXPECT_EQ(again.T, first.T);
        EXPECT_EQ(again.CT, first.CT);
        EXPECT_EQ(again.NOPS, first.NOPS);
        EXPECT_EQ(again.NCENT, first.NCENT);
        EXPECT_EQ(again.ICENTRIC, first.ICENTRIC);
        EXPECT_EQ(again.SPG, first.SPG);
    }
}

// Symbols that cannot be read without turning them into another group.
TEST(Symmetry, UnreadableSymbolsAreRefused) {
    const char* const refused[] = {
        "pnma",          // no blanks: would read as P 1 n 1
        "pna21",         // no blanks
        "p212121",       // no blanks: a field of more than four characters
        "p 4/mmm",       // a field of more than four characters
        "p 63/mmc",      // a field of more than four characters
        "p 2 2 2 2",     // more than three fields
        "p 21 21 21 1",  // more than three fields
        "x 2",           // not a lattice letter
        "1 2 3",         // not a lattice letter
        "p",             // a lattice letter alone
        "p 1 1 1",       // monoclinic without a unique axis
        "p 1 1",         // a monoclinic symbol of two fields
        "p m m",         // an orthorhombic symbol of two fields
        "p 2 2 m",       // two twofold axes and a mirror
        "p -1 1 1",      // -1 beside other fields
        "p -2",          // not an axis
        "p 12",          // not an axis
        "p 3/m",         // a threefold axis with a plane
        "c m c e",       // the e glide is not read
        "a e m 2",       // the e glide is not read
        "r 3 :r",        // rhombohedral axes
        "r -3 c:r",      // rhombohedral axes
        "r -3 c :r",     // rhombohedral axes
        "r m m a",       // R beside orthorhombic axes
        "r 2 2 2",       // R beside orthorhombic axes
        "r 6",           // R beside a sixfold axis
        "c 6",           // C beside a sixfold axis
        "i 3",           // I beside a threefold axis
        "c 2 3",         // C in a cubic symbol
        "c 4 2 2",       // C beside a fourfold axis
        "p 21/c;",       // a stray character
    };
    for (const char* symbol : refused) {
        SCOPED_TRACE(symbol);
        int count = -1;
        int centric = -1;
        EXPECT_EQ(crystal::SYMGEN(symbol, count, centric), 1);
        EXPECT_EQ(count, -1);
        EXPECT_EQ(process(symbol), 1);
    }
}

using SymmetryMessage = testing_support::ShellTest;

TEST_F(SymmetryMessage, RefusedSymbolIsReportedAndReplacedByPMinus1) {
    crystal::SPACE_GROUP.SPG = "P 4/MMM";
    crystal::build_space_group();
    const crystal::SpaceGroup& sg = crystal::SPACE_GROUP;
    EXPECT_EQ(console(), "Error in Space Group Processing: set P-1\n");
    EXPECT_EQ(sg.SPG.view(), "p-1                 ");
    EXPECT_EQ(sg.NOPS, 1);
    EXPECT_EQ(sg.ICENTRIC, 1);
    EXPECT_EQ(sg.NCENT, 0);
}

TEST_F(SymmetryMessage, AStoredSymbolThatCannotBeReadIsKept) {
    crystal::SPACE_GROUP.SPG = "P 4/MMM";
    crystal::build_stored_space_group();
    const crystal::SpaceGroup& sg = crystal::SPACE_GROUP;
    EXPECT_EQ(console(), "Error in Space Group Processing: P 4/MMM kept, P-1 used\n");
    EXPECT_EQ(sg.SPG.view(), "P 4/MMM             ");
    EXPECT_EQ(sg.NOPS, 1);
    EXPECT_EQ(sg.ICENTRIC, 1);
    EXPECT_EQ(sg.NCENT, 0);
    crystal::build_stored_space_group();  // the same symbol again
    crystal::SPACE_GROUP.SPG = "p 21/c";
    crystal::build_stored_space_group();  // a readable one
    crystal::SPACE_GROUP.SPG = "P 4/MMM";
    crystal::build_stored_space_group();  // reported again after a readable one
    EXPECT_EQ(console(),
              "Error in Space Group Processing: P 4/MMM kept, P-1 used\n"
              "Error in Space Group Processing: P 4/MMM kept, P-1 used\n");
}

TEST_F(SymmetryMessage, ReadableSymbolIsBuiltSilently) {
    crystal::SPACE_GROUP.SPG = "F D -3 M";
    crystal::build_space_group();
    EXPECT_EQ(console(), "");
    EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), "f d -3 m");
    EXPECT_EQ(crystal::SPACE_GROUP.NOPS, 24);
    EXPECT_EQ(crystal::SPACE_GROUP.NCENT, 3);
}

}  // namespace

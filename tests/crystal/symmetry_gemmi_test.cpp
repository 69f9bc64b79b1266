// The absence tests against gemmi's systematic absences for the standard symbol of every one
// of the 230 space groups (table written by tools/gen_spacegroup_fixture.py).
#include <gtest/gtest.h>

#include <charconv>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "crystal/space_group.h"
#include "crystal/symmetry.h"

namespace {

struct GroupAbsences {
    int number = 0;
    std::string symbol;
    std::vector<bool> absent;  // h, k, l from -limit to limit, l fastest
};

struct AbsenceTable {
    int limit = 0;
    std::vector<GroupAbsences> groups;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> parts;
    std::istringstream in(line);
    for (std::string part; std::getline(in, part, '|');) parts.push_back(part);
    return parts;
}

int to_int(const std::string& text) {
    int value = -1;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::vector<bool> bits_of(const std::string& hex, std::size_t count) {
    std::vector<bool> bits;
    for (const char c : hex) {
        const int v = c <= '9' ? c - '0' : c - 'a' + 10;
        for (int b = 3; b >= 0; --b) bits.push_back(((v >> b) & 1) != 0);
    }
    bits.resize(count);
    return bits;
}

AbsenceTable read_table(const char* name) {
    AbsenceTable table;
    std::ifstream in(std::string(DRAVIX_SOURCE_DIR "/tests/fixtures/spacegroups/") + name);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        const auto parts = split(line);
        if (parts.size() == 2 && parts[0] == "limit") {
            table.limit = to_int(parts[1]);
            continue;
        }
        if (parts.size() != 3) continue;
        const std::size_t side = 2 * static_cast<std::size_t>(table.limit) + 1;
        table.groups.push_back({to_int(parts[0]), parts[1], bits_of(parts[2], side * side * side)});
    }
    return table;
}

std::string indices(int h, int k, int l) {
    std::string text = "(";
    text += std::to_string(h) + " " + std::to_string(k) + " " + std::to_string(l) + ")";
    return text;
}

// Processes the symbol and compares every reflection of the box with gemmi's verdict, both for
// data collection's combination of the two tests and for the operator test on its own.
void expect_gemmi_absences(const GroupAbsences& group, int limit) {
    crystal::SPACE_GROUP.SPG = group.symbol;
    ASSERT_EQ(crystal::SYMMETRY(), 0);
    std::string wrong;
    int mismatches = 0;
    std::size_t n = 0;
    for (int h = -limit; h <= limit; ++h) {
        for (int k = -limit; k <= limit; ++k) {
            for (int l = -limit; l <= limit; ++l, ++n) {
                core::Hkl hkl;
                hkl(1) = static_cast<float>(h);
                hkl(2) = static_cast<float>(k);
                hkl(3) = static_cast<float>(l);
                const bool allowed = crystal::LATABS(hkl) == 1 && crystal::ISPABS(hkl) == 1;
                const bool by_operators = crystal::ISPABS(hkl) == 1;
                if (allowed == !group.absent[n] && by_operators == allowed) continue;
                if (++mismatches <= 6) {
                    wrong += ' ';
                    wrong += indices(h, k, l) + (group.absent[n] ? "absent" : "allowed");
                }
            }
        }
    }
    EXPECT_EQ(mismatches, 0) << "gemmi says:" << wrong;
}

TEST(SymmetryAgainstGemmi, StandardSymbolsOfAll230GroupsGiveGemmisAbsences) {
    const AbsenceTable table = read_table("absences.txt");
    ASSERT_GE(table.limit, 6);
    ASSERT_EQ(table.groups.size(), 230u);
    for (std::size_t i = 0; i < table.groups.size(); ++i) {
        const GroupAbsences& group = table.groups[i];
        SCOPED_TRACE(std::to_string(group.number) + " " + group.symbol);
        EXPECT_EQ(group.number, static_cast<int>(i) + 1);
        expect_gemmi_absences(group, table.limit);
        EXPECT_EQ(crystal::SPACE_GROUP.SPG.trimmed(), group.symbol);
    }
}

// Other settings and short forms are read right or refused, never read as another group.
// Refused: gemmi's names that carry a setting qualifier, and tetragonal C and F cells, for which
// the operators are not built.
TEST(SymmetryAgainstGemmi, OtherSettingsAreReadRightOrRefused) {
    const std::set<std::string> refused = {
        "p 21212(a)", "c 2 2 21a)", "c 2 2 2a", "f 2 2 2a", "i 2 2 2a", "p 42 21 2a", "i 2 3a",
        "c 4 2 2",    "c 4 2 21",   "f 4 2 2",  "c -4 2 m", "c -4 2 b", "f 4/m m m",
    };
    const AbsenceTable table = read_table("settings.txt");
    ASSERT_GE(table.limit, 6);
    ASSERT_GT(table.groups.size(), 300u);
    std::size_t refusals = 0;
    for (const GroupAbsences& group : table.groups) {
        SCOPED_TRACE(std::to_string(group.number) + " " + group.symbol);
        if (refused.contains(group.symbol)) {
            crystal::SPACE_GROUP.SPG = group.symbol;
            EXPECT_EQ(crystal::SYMMETRY(), 1);
            ++refusals;
            continue;
        }
        expect_gemmi_absences(group, table.limit);
    }
    EXPECT_EQ(refusals, refused.size());
}

}  // namespace

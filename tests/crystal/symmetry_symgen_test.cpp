// Operators generated from Hermann-Mauguin symbols, written the way the tables print them.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "crystal/symgen.h"

namespace {

// One coordinate of an operator: "-x+y", "z+1/2", "y+3/4".
std::string coordinate(const crystal::SymOp& op, int i) {
    std::string text;
    const char* names[] = {"x", "y", "z"};
    for (int j = 1; j <= 3; ++j) {
        // r(i, j) is the coefficient of x, y or z number j in coordinate i.
        const int c = op.r(i, j);
        if (c == 0) continue;
        if (c < 0) text += "-";
        // A plus is written only between terms, so a coordinate reads "x-y" or "-x+y" and never
        // starts with "+x".
        if (c > 0 && !text.empty()) text += "+";
        // A coefficient such as 2 is spelled out, so a wrong matrix cannot pass for a right one in
        // the comparison of texts.
        if (std::abs(c) != 1) text += std::to_string(std::abs(c));
        text += names[j - 1];
    }
    // Rounding to twelfths takes away the float error of a third: 1/3 becomes 4. Halves, thirds,
    // quarters and sixths are all whole numbers of twelfths.
    const int twelfths = static_cast<int>(std::lround(op.t(i) * 12.0f));
    if (twelfths != 0) {
        // Reduces the fraction: 9 twelfths have the divisor 3 and become 3/4, 6 have the divisor 6
        // and become 1/2.
        const int g = std::gcd(twelfths, 12);
        text += '+';
        text += std::to_string(twelfths / g) + "/" + std::to_string(12 / g);
    }
    // A row of zeros without translation gives an empty text, which the check of unused places
    // relies on.
    return text;
}

std::string written(const crystal::SymOp& op) {
    std::string text = "(";
    text += coordinate(op, 1) + ", " + coordinate(op, 2) + ", " + coordinate(op, 3) + ")";
    return text;
}

// The starting values stand for failure: success is status 0, and no expected centric is -1.
struct Generated {
    int status = 1;
    int count = 0;
    int centric = -1;
};

// The operators themselves stay in the shared table behind SYMGEN_OPS, so they have to be read
// before the next call.
Generated generate(const char* symbol) {
    Generated g;
    g.status = crystal::SYMGEN(symbol, g.count, g.centric);
    return g;
}

struct OperatorCase {
    const char* symbol;
    // Operators that follow from the inversion are not counted: "p -1" has 1 and "p 21/c" has 2,
    // each with centric 1.
    int count;
    int centric;
    int first;                     // number of the first operator listed
    std::vector<const char*> ops;  // operators first, first + 1, ...
};

TEST(Symgen, GivesTheOperatorsOfTheWorkedSymbols) {
    // The lists may be partial: a case with first 7 and one text checks operator 7 alone. A symbol
    // may return with another first, and the three spellings of p 21/c must agree on operator 2.
    const OperatorCase cases[] = {
        {"p 1", 1, 0, 1, {"(x, y, z)"}},
        {"p -1", 1, 1, 1, {"(x, y, z)"}},
        {"p 21/c", 2, 1, 1, {"(x, y, z)", "(-x, y+1/2, -z+1/2)"}},
        {"p 1 21/c 1", 2, 1, 1, {"(x, y, z)", "(-x, y+1/2, -z+1/2)"}},
        {"p21/c", 2, 1, 2, {"(-x, y+1/2, -z+1/2)"}},
        {"p 1 1 21/b", 2, 1, 2, {"(-x, -y+1/2, z+1/2)"}},
        {"p n m a", 4, 1, 2, {"(x+1/2, -y+1/2, -z+1/2)", "(-x, y+1/2, -z)", "(-x+1/2, -y, z+1/2)"}},
        {"p m n 21", 4, 0, 2, {"(-x, y, z)", "(x+1/2, -y, z+1/2)", "(-x+1/2, -y, z+1/2)"}},
        {"p c a 21", 4, 0, 2, {"(-x+1/2, y, z+1/2)", "(x+1/2, -y, z)", "(-x, -y, z+1/2)"}},
        {"f d d 2", 4, 0, 2, {"(-x+1/4, y+1/4, z+1/4)", "(x+1/4, -y+1/4, z+1/4)", "(-x, -y, z)"}},
        {"p n a 21", 4, 0, 2, {"(-x+1/2, y+1/2, z+1/2)", "(x+1/2, -y+1/2, z)", "(-x, -y, z+1/2)"}},
        {"p 2 2 21", 4, 0, 3, {"(-x, y, -z+1/2)"}},
        {"p 21 21 2", 4, 0, 2, {"(x+1/2, -y+1/2, -z)"}},
        {"p 21 21 21",
         4,
         0,
         2,
         {"(x+1/2, -y+1/2, -z)", "(-x, y+1/2, -z+1/2)", "(-x+1/2, -y, z+1/2)"}},
        {"c m c a", 4, 1, 2, {"(x+1/2, -y+1/2, -z)", "(-x+1/2, y, -z+1/2)", "(-x, -y+1/2, z+1/2)"}},
        {"p 4/n", 4, 1, 2, {"(-y+1/2, x, z)", "(-x+1/2, -y+1/2, z)", "(y, -x+1/2, z)"}},
        {"i 41/a", 4, 1, 2, {"(-y+3/4, x+1/4, z+1/4)"}},
        {"p 4 m", 4, 0, 1, {"(x, y, z)"}},
        {"p 61 2 2", 12, 0, 7, {"(y, x, -z+1/3)"}},
        {"p 31 2 1", 6, 0, 4, {"(y, x, -z)"}},
        {"p 3 1 2", 6, 0, 4, {"(-y, -x, -z)"}},
        {"p 3 1 m", 6, 0, 4, {"(y, x, z)"}},
        {"p 3 m 1", 6, 0, 4, {"(-y, -x, z)"}},
        {"p 63/m m c", 12, 1, 2, {"(x-y, x, z+1/2)"}},
        {"p 63/m m c", 12, 1, 7, {"(-y, -x, z)"}},
        {"r -3 c", 6, 1, 4, {"(-y, -x, z+1/2)"}},
        {"f d -3 m", 24, 1, 1, {"(x, y, z)"}},
        {"f d 3 m", 24, 1, 1, {"(x, y, z)"}},
        {"p 2 3", 12, 0, 1, {"(x, y, z)"}},
        {"p 21 3", 12, 0, 2, {"(x+1/2, -y+1/2, -z)", "(-x, y+1/2, -z+1/2)", "(-x+1/2, -y, z+1/2)"}},
        {"i a -3 d",
         24,
         1,
         2,
         {"(x+1/2, -y+1/2, -z)", "(-x, y+1/2, -z+1/2)", "(-x+1/2, -y, z+1/2)"}},
        {"i a -3 d", 24, 1, 13, {"(y+3/4, x+3/4, z+3/4)"}},
        {"p 41 3 2", 24, 0, 13, {"(y+3/4, x+1/4, -z+1/4)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        const Generated g = generate(c.symbol);
        // A refused symbol ends the whole test, as the table would not hold its operators.
        ASSERT_EQ(g.status, 0);
        EXPECT_EQ(g.count, c.count);
        EXPECT_EQ(g.centric, c.centric);
        for (std::size_t n = 0; n < c.ops.size(); ++n) {
            // Operators are numbered from 1 and the list from 0: with first 2, ops[2] is operator
            // 4.
            EXPECT_EQ(written(crystal::SYMGEN_OPS(c.first + static_cast<int>(n))), c.ops[n])
                << "operator " << c.first + static_cast<int>(n);
        }
    }
}

// Every operator is an integer matrix of determinant +1 or -1 with translations in [0, 1), and
// the unused places of the table stay zero.
TEST(Symgen, KeepsTranslationsInTheCellAndClearsTheRest) {
    // "f d -3 m" fills all 24 places and comes first, so operators left over from it would show
    // under the shorter symbols that follow.
    for (const char* symbol : {"f d -3 m", "p 65 2 2", "i 41/a c d", "p 1"}) {
        SCOPED_TRACE(symbol);
        const Generated g = generate(symbol);
        ASSERT_EQ(g.status, 0);
        for (int n = 1; n <= 24; ++n) {
            const crystal::SymOp& op = crystal::SYMGEN_OPS(n);
            for (const float t : op.tr) {
                // A shift of -1/2 has to be stored as 1/2 and a full cell as 0, otherwise equal
                // operators would be written differently.
                EXPECT_GE(t, 0.0f);
                EXPECT_LT(t, 1.0f);
            }
            if (n > g.count) {
                // An unused place has a zero matrix and zero translations, so each of its three
                // coordinates is empty.
                EXPECT_EQ(written(op), "(, , )") << "operator " << n;
            }
        }
    }
}

// The same symbol gives the same operators whatever was read before it.
TEST(Symgen, DependsOnlyOnTheSymbol) {
    const char* symbols[] = {"c m c a", "i m m a", "p 63/m m c", "f d -3 m", "c m c a"};
    std::vector<std::string> first;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t s = 0; s < std::size(symbols); ++s) {
            const Generated g = generate(symbols[s]);
            ASSERT_EQ(g.status, 0);
            std::string all;
            // All 24 places go into the text, so those beyond the count are compared as well.
            for (int n = 1; n <= 24; ++n) all += written(crystal::SYMGEN_OPS(n));
            if (pass == 0) {
                // The first pass records the texts by position in the list, and the second
                // compares each symbol with its own entry.
                first.push_back(all);
            } else {
                EXPECT_EQ(all, first[s]) << symbols[s];
            }
        }
    }
}

}  // namespace

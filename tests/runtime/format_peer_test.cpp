// The fixed-width fields against the Fortran run-time's own output (tables made by
// tools/fortran_peer/generate.sh with gfortran, ties away from zero, no sign on a zero).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "runtime/format.h"

namespace {

std::string fixture_path(const char* name) {
    return std::string(DRAVIX_SOURCE_DIR) + "/tests/fixtures/runtime/" + name;
}

// One line of the table: "F w d <bits> |field|", "E w d <bits> |field|", "I w m <n> |field|"
// (m -1: Iw without a minimum).
std::string written(const std::string& line) {
    std::istringstream fields(line);
    char kind = ' ';
    int w = 0;
    int d = 0;
    std::string value;
    fields >> kind >> w >> d >> value;
    if (kind == 'I') {
        const long long n = std::stoll(value);
        return d < 0 ? runtime::I(n, w) : runtime::I(n, w, d);
    }
    const double x =
        std::bit_cast<double>(static_cast<std::uint64_t>(std::stoull(value, nullptr, 16)));
    return kind == 'F' ? runtime::F(x, w, d) : runtime::E(x, w, d);
}

TEST(FormatPeer, EveryFieldAgreesWithTheFortranRunTime) {
    std::ifstream in(fixture_path("fortran_write.txt"));
    ASSERT_TRUE(in) << "missing peer table";
    std::string line;
    int cases = 0;
    int failures = 0;
    while (std::getline(in, line)) {
        const auto open = line.find('|');
        const auto close = line.rfind('|');
        ASSERT_NE(open, close) << line;
        const std::string expected = line.substr(open + 1, close - open - 1);
        const std::string got = written(line);
        if (got != expected && ++failures <= 20) {
            ADD_FAILURE() << line << "\n  got |" << got << "|";
        }
        ++cases;
    }
    EXPECT_EQ(failures, 0);
    EXPECT_GT(cases, 7000);  // the whole table was read
}

}  // namespace

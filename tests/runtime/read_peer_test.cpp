// Free-format and fixed-column reads against the Fortran run-time's own results (tables made
// by tools/fortran_peer/generate.sh with gfortran).
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "runtime/fixed_read.h"
#include "runtime/fixed_text.h"
#include "runtime/free_format.h"

namespace {

std::string fixture_path(const char* name) {
    return std::string(DRAVIX_SOURCE_DIR) + "/tests/fixtures/runtime/" + name;
}

std::vector<std::string> split_at_bars(const std::string& line) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (true) {
        const auto bar = line.find('|', start);
        if (bar == std::string::npos) break;
        parts.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
    return parts;
}

std::string float_bits(float x) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%08X", std::bit_cast<std::uint32_t>(x));
    return buf;
}

std::string double_bits(double x) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llX",
                  static_cast<unsigned long long>(std::bit_cast<std::uint64_t>(x)));
    return buf;
}

// What our reader gives for one case: the status and the variables' texts as the table
// writes them. The variables start from the same values as in the peer.
struct Outcome {
    int status = 0;
    std::vector<std::string> values;
};

Outcome list_read(const std::string& targets, const std::string& line) {
    int i1 = -11, i2 = -22, i3 = -33;
    float r1 = -1.5F, r2 = -2.5F, r3 = -3.5F;
    double d1 = -1.5, d2 = -2.5;
    runtime::FixedText<4> a4("----");
    runtime::FixedText<10> a10("----------");
    if (targets == "III") {
        const int st = runtime::read_list(line, {i1, i2, i3});
        return {st, {std::to_string(i1), std::to_string(i2), std::to_string(i3)}};
    }
    if (targets == "RRR") {
        const int st = runtime::read_list(line, {r1, r2, r3});
        return {st, {float_bits(r1), float_bits(r2), float_bits(r3)}};
    }
    if (targets == "DD") {
        const int st = runtime::read_list(line, {d1, d2});
        return {st, {double_bits(d1), double_bits(d2)}};
    }
    if (targets == "AA") {
        const int st = runtime::read_list(line, {a4, a10});
        return {st, {std::string(a4.view()), std::string(a10.view())}};
    }
    const int st = runtime::read_list(line, {i1, r1, a4});
    return {st, {std::to_string(i1), float_bits(r1), std::string(a4.view())}};
}

// "F7.2", "I5": a field from column 1.
Outcome field_read(const std::string& edit, const std::string& field) {
    const auto dot = edit.find('.');
    const int w = std::stoi(edit.substr(1, dot - 1));
    if (edit[0] == 'I') {
        int i = -11;
        const int st = runtime::read_int_field(field, 1, w, i);
        return {st, {std::to_string(i)}};
    }
    float r = -1.5F;
    const int st = runtime::read_real_field(field, 1, w, std::stoi(edit.substr(dot + 1)), r);
    return {st, {float_bits(r)}};
}

// The initial values, as written: after an error the standard leaves the variables undefined,
// so there each one may hold either the peer's value or its value before the read.
std::vector<std::string> initial_values(const std::string& kind, const std::string& targets) {
    if (kind == "F")
        return targets[0] == 'I' ? std::vector<std::string>{"-11"}
                                 : std::vector<std::string>{float_bits(-1.5F)};
    return list_read(targets, "/").values;  // a slash leaves every variable as it was
}

TEST(ReadPeer, EveryCaseAgreesWithTheFortranRunTime) {
    std::ifstream in(fixture_path("fortran_read.txt"));
    ASSERT_TRUE(in) << "missing peer table";
    std::string line;
    int cases = 0;
    while (std::getline(in, line)) {
        SCOPED_TRACE(line);
        const std::vector<std::string> parts = split_at_bars(line);
        ASSERT_GE(parts.size(), 4U);
        const std::string kind = parts[0].substr(0, 1);
        const std::string targets = parts[0].substr(2);
        const Outcome got =
            kind == "L" ? list_read(targets, parts[1]) : field_read(targets, parts[1]);
        const int status = std::stoi(parts[2]);
        EXPECT_EQ(got.status, status);
        const std::vector<std::string> before = initial_values(kind, targets);
        ASSERT_EQ(got.values.size(), parts.size() - 3);
        for (std::size_t k = 0; k < got.values.size(); ++k) {
            const std::string& expected = parts[k + 3];
            if (status > 0 && got.values[k] == before[k]) continue;
            EXPECT_EQ(got.values[k], expected) << "variable " << k + 1;
        }
        ++cases;
    }
    EXPECT_GT(cases, 200);  // the whole table was read
}

}  // namespace

// Test support: readable names for the cases of parameterised tests, both in the test's name
// and in the value CTest lists beside it.
#pragma once

#include <gtest/gtest.h>

#include <concepts>
#include <ostream>
#include <string>
#include <string_view>

namespace testing_support {

// A case's description as a test name: letters and digits, every other run of characters one
// underscore.
inline std::string test_name(std::string_view description) {
    std::string name;
    for (const char c : description) {
        const bool word =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (word) {
            name += c;
        } else if (!name.empty() && name.back() != '_') {
            name += '_';
        }
    }
    return name;
}

// A case of a table that carries its description in a `name` field.
template <class Case>
concept NamedCase = requires(const Case& c) {
    std::string_view{c.name};
};

// The name generator of INSTANTIATE_TEST_SUITE_P for a table of named cases or of plain names:
// INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(CASES), testing_support::CaseName{}).
struct CaseName {
    template <NamedCase Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        return test_name(info.param.name);
    }
    template <std::convertible_to<std::string_view> Name>
    std::string operator()(const ::testing::TestParamInfo<Name>& info) const {
        return test_name(info.param);
    }
};

// Prints a named case as its name wherever gtest shows a parameter (the test list, a failure),
// instead of its bytes. A test file puts it beside its cases, in their namespace, with
// `using testing_support::PrintTo;`.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

}  // namespace testing_support

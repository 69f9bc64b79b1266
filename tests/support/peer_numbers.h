// Test support: the numbers of one line of a peer table, after its label.
#pragma once

#include <charconv>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

// The words left in the line, read as numbers (a word that is no number reads as 0).
inline std::vector<double> numbers(std::istringstream& in) {
    std::vector<double> v;
    for (std::string word; in >> word;) {
        double x = 0.0;
        std::from_chars(word.data(), word.data() + word.size(), x);
        v.push_back(x);
    }
    return v;
}

}  // namespace testing_support

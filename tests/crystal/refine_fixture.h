// Reference tables of the indexing and the cell refinements (tests/fixtures/indc, clsq, tlsq;
// written by tools/gen_refine_fixtures.py): lines of a keyword and numbers. Used by the tests
// and the benchmarks.
#pragma once

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "core/instrument.h"
#include "core/reflection_list.h"
#include "core/wavel.h"

namespace testing_support {

class RefineFixture {
  public:
    // Reads tests/fixtures/<folder>/<name>.txt.
    RefineFixture(const std::string& folder, const std::string& name) {
        std::ifstream f(std::filesystem::path(DRAVIX_SOURCE_DIR) / "tests" / "fixtures" / folder /
                        (name + ".txt"));
        std::string line;
        while (std::getline(f, line)) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream in(line);
            std::string key;
            in >> key;
            std::vector<double> values;
            for (double v = 0.0; in >> v;) values.push_back(v);
            rows_[key].push_back(values);
        }
    }

    // Every line of a keyword.
    const std::vector<std::vector<double>>& rows(const std::string& key) const {
        static const std::vector<std::vector<double>> none;
        const auto it = rows_.find(key);
        return it == rows_.end() ? none : it->second;
    }
    // The first line of a keyword (a table without it is not usable: at() throws).
    const std::vector<double>& row(const std::string& key) const { return rows(key).at(0); }
    bool has(const std::string& key) const { return rows_.count(key) != 0; }

    // Wavelength, circle senses (all +1 when the table gives none) and the reflections (REF: h,
    // k, l and 2theta, or all four angles) in the shared records, every entry used.
    void install() const {
        core::WAVEL.NWAVE = 1;
        core::WAVEL.WAVE = static_cast<float>(row("WAVE")[0]);
        for (int i = 1; i <= 4; ++i) {
            core::sense(i) = has("SENSE") ? static_cast<float>(row("SENSE")[i - 1]) : 1.0F;
        }
        core::ReflectionList& list = core::REFLECTION_LIST;
        list = {};
        for (const std::vector<double>& r : rows("REF")) {
            const std::size_t n = static_cast<std::size_t>(list.NREF++);
            for (int i = 1; i <= 3; ++i) list.HKL[n](i) = static_cast<float>(r[i - 1]);
            for (std::size_t i = 3; i < r.size(); ++i) {
                list.ANG[n](static_cast<int>(i) - 2) = static_cast<float>(r[i]);
            }
            list.USE[n] = 1;
        }
    }

  private:
    std::map<std::string, std::vector<std::vector<double>>> rows_;
};

}  // namespace testing_support

#include "measure/std_data.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/file_names.h"
#include "core/output.h"
#include "crystal/crystal_block.h"
#include "crystal/geometry.h"
#include "measure/datacol_params.h"
#include "runtime/atomic_file.h"
#include "runtime/fixed_text.h"
#include "runtime/format.h"

namespace measure {

namespace {

using runtime::F;
using runtime::I;

int centring_records = 0;  // records written to the centring file in this run

void line(std::string& text, std::string_view s) {
    text.append(s);
    text.push_back('\n');
}

std::string centring_title() {
    const std::string title =
        "REFLECTIONS CENTERED WITH " + std::string(core::FILE_NAMES.MATNAME.trimmed()) + ".MAT";
    return title.substr(0, 60);
}

// Both files get the crystal's cell and matrix in their header.
std::string header_of(std::string_view title) {
    std::string h;
    const crystal::CrystalBlock& c = crystal::CRYSTAL_BLOCK;
    WRITE_HEADER_STDDATA(h, c.CELL, c.UB, 1.0F, title);
    return h;
}

}  // namespace

void WRITE_HEADER_STDDATA(std::string& text, const std::array<float, 7>& cell, const core::Mat3& ub,
                          float afac, std::string_view title) {
    line(text, "H");
    line(text, "T " + std::string(runtime::FixedText<60>(title).view()));
    // The volume of a large cell (a 50 Angstrom cube) gives up decimals rather than its field.
    std::string c = "H";
    for (float v : cell) c += runtime::F_shedding(v, 10, 4);
    line(text, c);
    line(text, "H");
    line(text, "H");
    for (int i = 1; i <= 3; ++i) {
        std::string u = "U";
        for (int j = 1; j <= 3; ++j) u += F(ub(i, j), 12, 7);
        line(text, u);
    }
    line(text, std::string("A") + F(afac, 10, 6));
    line(text, "DATA");
}

void WRITE_REF_STDDATA(std::string& text, int iseq, const IndexTriple& ihkl, float psiv,
                       const core::Setting& ang, int n, float stepw, float& cfac, int istd,
                       char flag, std::span<long long> counts) {
    n = std::clamp(n, 0, static_cast<int>(counts.size()));
    const long long largest = n > 0 ? *std::max_element(counts.begin(), counts.begin() + n) : 0;
    if (largest > MAX_COUNT_FIELD) {
        const long long factor = largest / (MAX_COUNT_FIELD + 1) + 1;
        for (int i = 0; i < n; ++i) counts[i] /= factor;
        cfac *= static_cast<float>(factor);
    }
    std::string r = std::string("R") + I(iseq, 6) + I(ihkl[0], 4) + I(ihkl[1], 4) + I(ihkl[2], 4) +
                    F(psiv, 10, 4);
    for (int i = 1; i <= 4; ++i) r += F(ang(i), 10, 4);
    r += I(n, 4) + F(stepw, 10, 5) + F(cfac, 10, 5) + I(istd, 4) + std::string(1, flag);
    line(text, r);
    for (int first = 0; first < n; first += 10) {
        std::string s = "S";
        for (int i = first; i < std::min(first + 10, n); ++i) s += I(counts[i], 8);
        line(text, s);
    }
}

std::string data_file_path() {
    const core::FileNames& f = core::FILE_NAMES;
    return std::string(f.DATDIR.trimmed()) + std::string(f.DATFILE.trimmed());
}

std::string centring_file_path() {
    const core::FileNames& f = core::FILE_NAMES;
    return std::string(f.DATADIR.trimmed()) + std::string(f.MATNAME.trimmed()) + "_cntr.rfl";
}

int append_to_data_file(std::string_view record) {
    const std::string name(core::FILE_NAMES.DATFILE.trimmed());
    const int status =
        runtime::append_whole(data_file_path(), header_of(DATACOL_PARAMS.TITLE.view()), record);
    if (status == runtime::APPEND_DONE) return 0;
    if (status == runtime::APPEND_NO_OPEN) {
        core::WARNING("UNABLE TO OPEN DATA FILE: " + name);
    } else {
        core::WARNING("UNABLE TO WRITE DATA FILE: " + name);
    }
    core::ERRORLOG("DATA COLLECTION STOPPED: REFLECTION NOT WRITTEN TO " + name);
    return 1;
}

void WRITE_OMEGASCAN_TOFILE(const core::Setting& ang, int n, float step, float tstep,
                            const control::ScanCounts& counts) {
    core::Setting a = ang;
    core::Hkl h;
    IndexTriple ihkl{};
    if (crystal::HCALC(a, h) == 0) {
        for (int i = 0; i < 3; ++i) ihkl[i] = static_cast<int>(std::lround(h.e[i]));
    }
    float cfac = tstep > 0.0F ? step / tstep : 0.0F;
    std::vector<long long> wide(counts.begin(), counts.end());
    std::string record;
    WRITE_REF_STDDATA(record, centring_records + 1, ihkl, 0.0F, ang, n, step, cfac, 0, 'N', wide);
    // The record counts once the file was opened, written whole or not.
    if (runtime::append_whole(centring_file_path(), header_of(centring_title()), record) !=
        runtime::APPEND_NO_OPEN) {
        ++centring_records;
    }
}

void reset_centring_file_counter() {
    centring_records = 0;
}

}  // namespace measure

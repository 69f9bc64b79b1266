// The trial matrices of INDC: the selected reflections as the search sees them, the index
// triples that fit a reflection's 2theta, the trial matrix of two indexed reflections and the
// count of the reflections it indexes. Shared by the search and the command only.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "core/reflection_list.h"
#include "crystal/vectors.h"

namespace crystal {

// 57.295 here, not 57.2958: the indexing search has always converted with this factor.
inline constexpr float INDC_DEG = 57.295F;
// Two observed directions no further apart than this (degrees) do not fix an orientation.
inline constexpr float MIN_PAIR_ANGLE = 20.0F;
// A trial indexes a reflection only when its calculated 2theta lies within this many degrees.
inline constexpr float TWOTHETA_WINDOW = 1.0F;
// Calculated directions closer to parallel than this sine give no triad.
inline constexpr float PARALLEL_SINE = 1.0E-5F;
// Bounds of memory and of the printed indices: the index limit of the search, and the index
// triples that may fit one reflection's 2theta (kept, 48 bytes each).
inline constexpr int MAX_INDEX_LIMIT = 500;
inline constexpr std::size_t MAX_FITS = 50000;

// An index triple that fits the 2theta of a reflection, with what the angle test needs of it.
struct Fit {
    Hkl h{};
    float q = 0.0F;     // h' G* h, the squared reciprocal length
    float root = 0.0F;  // its square root
    Vec3 gh{};          // G* h
    Vec3 hc{};          // B h, the calculated direction in the crystal's Cartesian frame
    float hc_length = 0.0F;
};

// What the search needs of a selected reflection, formed once.
struct Observed {
    Setting angles{};  // as listed
    Vec3 u{};          // direction of the setting (unit length but for rounding)
    Vec3 unit{};       // the same normalised
    float u_length = 0.0F;
    float d = 0.0F;  // WAVE / (2 sin theta), sign of 2theta kept; 0 at 2theta 0
    // h' G* h of the indices that a trial can count lies within these (a margin wider than
    // the fixed 2theta window); no index at all lies there for a reflection never counted.
    double q_low = 0.0;
    double q_high = 0.0;
    bool countable = false;
    bool fitted = false;
    std::vector<Fit> fits;  // index triples within the search box that fit its 2theta
};

// The selected reflections, in the order of the selection.
using Selection = std::array<Observed, core::MAX_REFLECTIONS>;

// x' M y, formed as x . (M y), with M y given or formed.
float MULTVMV(const Hkl& x, const Vec3& my);
float MULTVMV(const Hkl& x, const Mat3& m, const Hkl& y);
float RLENGTH(const Vec3& v);
// Angle in degrees whose cosine is c, the cosine clamped to [-1, 1] against rounding.
float arccos_degrees(float c);

// The fixed quantities of selected reflection n.
Observed observed(int n);

// Reciprocal metric of the cell (a, b, c, alpha, beta, gamma); returns det G, the squared volume.
float METR(const std::array<float, 7>& cell, Mat3& gstar);
// Busing-Levy B matrix from the reciprocal metric and the direct alpha and c.
Mat3 MAKEB(const std::array<float, 7>& cell, const Mat3& gs);
// Orthonormal triad of two vectors: the first axis along their bisector, the third along
// their normal.
Mat3 MAKEBASIS(const Vec3& w1, const Vec3& w2);
// Trial matrix that gives the indices h1, h2 to two selected reflections whose observed triad
// is tphi. Status 1 when the two calculated directions are parallel (no triad).
[[nodiscard]] int MAKEUB(const Hkl& h1, const Hkl& h2, const Mat3& tphi, Mat3& ub);

// Indices that the inverse matrix gives a reflection at its listed 2theta, rounded to the
// nearest integers; 0 0 0 for a reflection at 2theta 0.
Hkl indices_of(const Observed& o, const Mat3& ubinv);
bool is_zero(const Hkl& h);
// 2theta in degrees of a reflection with the squared reciprocal length q; false (and 180) when
// the wavelength cannot reach it.
bool two_theta_of(float q, float& tth);

// Number of selected reflections that the trial matrix indexes, counted only while it can still
// reach `wanted`.
int TESTREF(const Selection& obs, const Mat3& ub, const Mat3& ubinv, int wanted);
// Position of the first later selected reflection more than 20 degrees from the first one;
// 0 when there is none.
int REFPICK(const Selection& obs);

// Index limits for reflections up to the given 2theta (degrees); false when they pass the bound.
bool index_limits(float max_two_theta, std::array<int, 3>& lim);
// The windows of h' G* h of the selected reflections and whether any index can be counted for
// each; returns the most reflections a trial can index.
int count_margins(Selection& obs);
// The index triples within the box `lim` that fit the 2theta of the reflection, formed once;
// false when more than MAX_FITS fit.
bool fitting_triples(Observed& o, const std::array<int, 3>& lim);

}  // namespace crystal

// The fixed-width layouts of the MAT file's records, shared by its writer and its reader: the
// reader splits a record written in this layout at the writer's own columns, so a value that
// fills its whole field reads back as written.
#pragma once

#include <array>
#include <span>
#include <string>

#include "core/vectors.h"

namespace core {

// One field of a record: Fw.d, or Iw when d is MAT_INTEGER. A field that may shed decimals
// writes a value too wide for d decimals with fewer (at least one) in the same w columns.
struct MatField {
    int w;
    int d;
    bool sheds_decimals = false;
};

inline constexpr int MAT_INTEGER = -1;

// Values of every record but LISTREF start in this column, after the six-column label.
inline constexpr int MAT_VALUES_COLUMN = 7;
// LISTREF takes its values from column 8 (its label has seven letters).
inline constexpr int MAT_LISTREF_COLUMN = 8;

constexpr MatField mat_int(int w) {
    return {w, MAT_INTEGER};
}
constexpr MatField mat_real(int w, int d) {
    return {w, d};
}
constexpr MatField mat_real_shedding(int w, int d) {
    return {w, d, true};
}

// a, b, c, alpha, beta, gamma, volume. The volume of a large cell (a 50 Angstrom cube) needs
// more than ten columns with four decimals; it is derived again from UB when the file is read,
// so it sheds decimals instead.
inline constexpr std::array<MatField, 7> CELL_LAYOUT{
    mat_real(10, 4), mat_real(10, 4), mat_real(10, 4),         mat_real(10, 4),
    mat_real(10, 4), mat_real(10, 4), mat_real_shedding(10, 4)};
// one row of UB
inline constexpr std::array<MatField, 3> UB_LAYOUT{mat_real(10, 6), mat_real(10, 6),
                                                   mat_real(10, 6)};
// NWAVE, WAVE, LAMBDA2, A2RATIO
inline constexpr std::array<MatField, 4> WAVEL_LAYOUT{mat_int(5), mat_real(10, 6), mat_real(10, 6),
                                                      mat_real(10, 6)};
// MINRATE, MAXMIN, MAXTIME, REQCNT; OMW_A, OMW_B, SLIT5, SLIT6
inline constexpr std::array<MatField, 8> SCANS1_LAYOUT{
    mat_real(8, 2), mat_real(8, 2), mat_real(8, 2), mat_real(8, 2),
    mat_real(8, 4), mat_real(8, 4), mat_real(8, 4), mat_real(8, 4)};
// NCHI, NOM, parabola flag, ETAREF; CHIW, FOM_A, FOM_B, ETA0
inline constexpr std::array<MatField, 8> SCANS2_LAYOUT{
    mat_int(5),      mat_int(5),      mat_int(5),      mat_int(5),
    mat_real(10, 4), mat_real(10, 4), mat_real(10, 4), mat_real(10, 4)};
// DEVICE, GEOMODE, CHILIM, PHILIM; PSIMAX, chi low, chi high, phi low, phi high, XAXLIM, ZAXLIM
inline constexpr std::array<MatField, 11> DEVICE_LAYOUT{
    mat_int(2),     mat_int(2),     mat_int(2),     mat_int(2),     mat_real(8, 2), mat_real(8, 2),
    mat_real(8, 2), mat_real(8, 2), mat_real(8, 2), mat_real(8, 2), mat_real(8, 2)};
inline constexpr std::array<MatField, 1> NREFLN_LAYOUT{mat_int(5)};
// entry number, h, k, l, 2theta, omega, chi, phi, INTENSITY, REF, USE
inline constexpr std::array<MatField, 11> LISTREF_LAYOUT{
    mat_int(3),      mat_real(6, 2),  mat_real(6, 2),  mat_real(6, 2),
    mat_real(10, 4), mat_real(10, 4), mat_real(10, 4), mat_real(10, 4),
    mat_int(7),      mat_int(2),      mat_int(2)};
// SCANW_A, SCANW_B
inline constexpr std::array<MatField, 2> DSCAN1_LAYOUT{mat_real(8, 4), mat_real(8, 4)};
// DSCAN(1..12)
inline constexpr std::array<MatField, 12> DSCAN2_LAYOUT{
    mat_real(6, 1), mat_real(6, 1), mat_real(7, 4), mat_real(6, 1), mat_real(6, 1), mat_real(6, 1),
    mat_real(6, 1), mat_real(6, 1), mat_real(6, 2), mat_real(6, 1), mat_real(6, 2), mat_real(6, 1)};
// QUAD(1..6), INCORD(1..3)
inline constexpr std::array<MatField, 9> HKLORD_LAYOUT{mat_int(4), mat_int(4), mat_int(4),
                                                       mat_int(4), mat_int(4), mat_int(4),
                                                       mat_int(4), mat_int(4), mat_int(4)};
// NSTD, STDINT
inline constexpr std::array<MatField, 2> ALLSTD_LAYOUT{mat_int(5), mat_int(5)};
// standard number, STDHKL(1..3), STDON
inline constexpr std::array<MatField, 5> HKLST_LAYOUT{mat_int(3), mat_int(5), mat_int(5),
                                                      mat_int(5), mat_int(5)};
// shell number, minimum and maximum 2theta, SHELLON
inline constexpr std::array<MatField, 4> SHELL_LAYOUT{mat_int(5), mat_real(9, 3), mat_real(9, 3),
                                                      mat_int(5)};

// SGROUP: NCENT as I5 in columns 7-11, the symbol in columns 12-31.
inline constexpr int SGROUP_SYMBOL_COLUMN = 12;

// A value in its field of a record, as the writer writes it (asterisks when it does not fit).
std::string matfile_field(MatField f, double value);
// Whether a value written in its field reads back: a finite number, not asterisks.
bool matfile_field_holds(MatField f, double value);

// Whether the UB and CELL records can hold the matrix and the cell (a, b, c, alpha, beta,
// gamma, volume; an empty cell is not looked at) without a field of asterisks.
bool matfile_holds(const Mat3& ub, std::span<const float> cell);

}  // namespace core

// Intensity data collection: reflections typed one by one (INTS), a reflection list file or the
// used entries of the reflection list (INTL), psi series of typed reflections (PSI), and the
// routines they share: the column header, the sequence numbers and the psi series.
#pragma once

#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "core/vectors.h"

namespace measure {

inline constexpr std::string_view CONTINUE_QUESTION = "Continue with these parameters <Y/N>?";
inline constexpr std::string_view INPUT_ERROR = "Error on input, try again:";

// A confirmation: one character in free format; Y or y continues, anything else (an empty line
// too) ends, an answer that cannot be read asks again.
enum Answer { ANSWER_NO, ANSWER_YES, ANSWER_UNREADABLE };
Answer read_answer();

// The first step of a collection command typed as a keyword: its pending code, the parameter
// listing (LISTSCAN mode) and the question whether to go on. False when a pending answer came.
bool start_collection_command(int pending_code, int listing);

// The answer to the question whether to go on: true for yes; an unreadable answer asks again,
// any other ends the command.
bool confirmed();

// h, k, l of the typed line into HKLNOW (first set to 0, so missing numbers are 0); false when
// the line cannot be read.
bool read_indices();

// The setting of HKLNOW into TANG and its scattering vector into XPHI; false when it cannot be
// reached or lies outside the limits.
bool setting_of_hklnow();

// The front ends of INTS, INTL and PSI: each works on INPUT_LINE and INPUT_STATE.
void RUN_INTEGR();
void RUN_INTLIST();
void RUN_PSI();

// The questions of INTS, INTL and PSI.
enum IntsStep { INTS_CONFIRM, INTS_INDICES };
enum IntlStep { INTL_CONFIRM, INTL_FILE, INTL_FIRST };
enum PsiStep { PSI_CONFIRM, PSI_RANGE, PSI_INDICES };

// What INTS, INTL and PSI keep between the lines of their dialogues.
struct CollectionDialogue {
    int ints_step = INTS_CONFIRM;            // the question of INTS answered next
    int intl_step = INTL_CONFIRM;            // the question of INTL answered next
    int psi_step = PSI_CONFIRM;              // the question of PSI answered next
    std::array<float, 3> psi_range{};        // psi minimum, maximum and step, degrees
    std::vector<core::Hkl> psi_reflections;  // the reflections typed for the psi series
    std::string_view psi_indices_prompt = " Input indices (<cr> to end):";  // asked again
};

inline CollectionDialogue collection_dialogue{};

// Restores the start-up state (tests start each case from it).
inline void reset_collection_dialogue() {
    collection_dialogue = {};
}

// Measures the reflection HKLNOW (" Reflection Inaccessable" when it cannot be reached).
void INTEGR();
// The list collection: listflag 1 reads the reflection list file (open in LIST_FILE), 0 takes
// the used entries of the reflection list.
void INTLIST(int listflag);
// Measures HKLNOW at psi = psimin, psimin + psistep, ... up to psimax.
void PSISCAN(float psimin, float psimax, float psistep);

// The column header of the console lines of the measured reflections.
void PRINTHEADER();
// ISEQ, when it is 0 (the first collection of the run) or the data file has changed since the
// last collection: the data file's last sequence number + 1, 1 for a new or empty file. The
// places of the last standards and column header move with it, so that their intervals hold.
void SETISEQ();

// The data file that ISEQ numbers on from.
struct SequenceNumbering {
    std::string datafile;  // its path; empty before the first collection or with no data file
};

inline SequenceNumbering sequence_numbering{};

// Restores the start-up state (tests start each case from it).
inline void reset_sequence_numbering() {
    sequence_numbering = {};
}

// The psi positions of the list and shell collections: one at psi 0 when psi scans are off.
struct PsiSeries {
    int positions = 1;   // number of psi positions
    float first = 0.0F;  // psi of the first position, degrees
    float increment = 0.0F;
};
PsiSeries psi_series();

// Measures HKLNOW, whose setting is in TANG, at the positions next..positions of the series
// (1-based), advancing next past every position measured or passed over (outside the limits).
// Returns at once with ABORT set.
void measure_psi_series(const PsiSeries& series, int& next);

// The column header again when more than 60 reflections were measured since the last one.
void header_if_due();

// The end line of a collection, after `blank_lines` blank lines.
void end_of_data_line(int blank_lines);

// The closing of a completed list or shell collection: the circles to zero and the end line
// (after one blank line for the list collection, none for the shell collection).
void end_of_data(int blank_lines);

}  // namespace measure

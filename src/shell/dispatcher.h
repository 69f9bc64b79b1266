// The command dispatcher: one typed console line becomes one command run.
#pragma once

#include <array>
#include <string_view>

namespace shell {

// A command handler: reads INPUT_LINE and COMMAND_STATE, writes its own output.
using Handler = void (*)();

// Gates of a keyword.
enum Gate : unsigned {
    GATE_NONE = 0,
    GATE_REAL = 1,        // does nothing at all in the virtual mode
    GATE_FILTER = 2,      // only when a filter changer is fitted
    GATE_HALF_SLITS = 4,  // only when half slits are fitted
};

struct Keyword {
    std::string_view name;  // four characters, upper case, blank-filled
    Handler handler;        // nothing: not available in this program
    unsigned gate;
};

inline constexpr int NKEYWORDS = 66;
extern const std::array<Keyword, NKEYWORDS> KEYWORDS;

// Handles the typed line of one Enter in the console; returns 1 after the command EXIT, else 0.
[[nodiscard]] int DRVX_DISP();

// Lists the keyword table, seven to a line.
void HELP();
// "The command XXXX has been discontinued".
void DIS_CMD(std::string_view keyword);
void RUN_NOTE();
void TEST();

}  // namespace shell

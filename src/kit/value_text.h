// How a value field of the main window writes its real, in the window and on a terminal alike.
#pragma once

#include <string>

namespace kit {

// Fw.d, or an integer of w digits when there are no decimals; a value too wide for the field is
// all asterisks.
std::string shown_value(double value, int chars, int decimals);

}  // namespace kit

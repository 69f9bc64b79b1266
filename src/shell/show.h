// SHOW: one of the text reports, picked by an option word.
#pragma once

namespace shell {

// Handler of the keyword SHOW (the option word on the same line); lists the options when
// there is none.
void SHOW();

}  // namespace shell

// SET CENT: the centring parameters, eight questions.
#pragma once

namespace shell {

// `first` is the call for the option word, the others bring the answers. At its end the
// dialogue reports the parameters, rewrites the MAT file and sets INPUT_STATE to 0.
void SET_CENTER(bool first);

}  // namespace shell

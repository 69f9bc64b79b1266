// SET DEV: the sample device, with the psi, chi and phi restrictions it asks for.
#pragma once

namespace shell {

// `first` is the call for the option word, the others bring the answers. Chi and phi are only
// ever narrowed within the instrument's configured limits. Ends by setting INPUT_STATE to 0.
void SET_DEVICE(bool first);

}  // namespace shell

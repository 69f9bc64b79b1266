#include "core/timing.h"

#include <algorithm>
#include <chrono>

#include "core/window.h"
#include "kit/kit.h"
#include "runtime/clock.h"

namespace core {

using std::chrono::milliseconds;

// Longest sleep between two readings of the clock: the window is redrawn at least this often,
// and a wait ends at most this late.
static constexpr milliseconds SLEEP_STEP{5};

int GET_TIME() {
    const runtime::LocalTime t = runtime::now();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10;
}

// The wait ends when n / 10 hundredths of a second have ticked on the monotonic clock since the
// call: between n - 9 and n milliseconds later, as on a clock read in hundredths.
void DELAY(int n) {
    const milliseconds hundredth{10};
    const milliseconds end = (runtime::monotonic_now() / hundredth + n / 10) * hundredth;
    kit::status_due();
    while (true) {
        keep_window_drawn();
        const milliseconds now = runtime::monotonic_now();
        if (now >= end) return;
        runtime::sleep_for(std::min(SLEEP_STEP, end - now));
    }
}

}  // namespace core

#include "core/timing.h"

#include "core/window.h"
#include "kit/kit.h"
#include "runtime/clock.h"

namespace core {

static constexpr int HUNDREDTHS_PER_DAY = 8'640'000;

int GET_TIME() {
    const runtime::LocalTime t = runtime::now();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10;
}

// The window is kept drawn meanwhile (no user input is read), and the status panel is then due
// to be shown as the wait leaves it.
void DELAY(int n) {
    int t0 = GET_TIME();
    const int d = n / 10;
    kit::status_due();
    while (true) {
        keep_window_drawn();
        const int t = GET_TIME();
        if (t - t0 < 0) {  // midnight passed since the start
            t0 -= HUNDREDTHS_PER_DAY;
            continue;
        }
        if (t - t0 >= d) return;
    }
}

}  // namespace core

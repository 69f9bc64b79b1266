#include "core/timing.h"

#include "runtime/clock.h"

namespace core {

static constexpr int HUNDREDTHS_PER_DAY = 8'640'000;

int GET_TIME() {
    const runtime::LocalTime t = runtime::now();
    return ((t.hour * 60 + t.minute) * 60 + t.second) * 100 + t.millisecond / 10;
}

void DELAY(int n) {
    int t0 = GET_TIME();
    const int d = n / 10;
    while (true) {
        const int t = GET_TIME();
        if (t - t0 < 0) {  // midnight passed since the start
            t0 -= HUNDREDTHS_PER_DAY;
            continue;
        }
        if (t - t0 >= d) return;
    }
}

}  // namespace core

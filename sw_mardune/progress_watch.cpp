#include "progress_watch.h"

#include <climits>
#include <ctime>

#include <pavona/screen.h>

#include "my_menu.h"

namespace {

constexpr long kSecondsPerDay = 86400;
// Keys are looked at this often while a window waits for its next reading,
// so that Escape is answered at once.
constexpr int kKeyPollMillis = 100;
constexpr int kReadingMillis = 1000;

void SleepMillis(int millis) {
    timespec pause{0, millis * 1000000L};
    while (nanosleep(&pause, &pause) != 0) {
    }
}

bool EscapeDuringWait() {
    static const int kEscape[] = {kKeyEscape, 0};
    return KeyDuringWait(kEscape) != 0;
}

int ToShownSeconds(long long seconds) { return seconds > INT_MAX ? INT_MAX : static_cast<int>(seconds); }

}  // namespace

int KeyDuringWait(const int* wanted) {
    const auto take = [wanted]() {
        while (PollKey()) {
            const int key = GetKey();
            for (const int* w = wanted; *w != 0; ++w)
                if (key == *w) return key;
        }
        return 0;
    };
    for (int waited = 0; waited < kReadingMillis; waited += kKeyPollMillis) {
        if (const int key = take()) return key;
        SleepMillis(kKeyPollMillis);
    }
    return take();
}

long ElapsedSeconds(const dateTime& start, const dateTime& now) {
    const long days = now.GetDate().DayNumber() - start.GetDate().DayNumber();
    const long seconds = days * kSecondsPerDay + (now.GetTime().Seconds() - start.GetTime().Seconds());
    return seconds < 0 ? 0 : seconds;
}

int ClampPercent(std::uint32_t value) { return value > 100 ? 100 : static_cast<int>(value); }

int ProgressEstimate::Update(int percent, long elapsed) {
    // A percentage that fell (and rose again) below the start's gives no
    // rise to divide by; the estimate then stays as it was.
    if (percent > last_ && percent > start_)
        estimate_ = ToShownSeconds(static_cast<long long>(100 - start_) * elapsed / (percent - start_));
    last_ = percent;
    return estimate_;
}

WatchEnd WatchProgress(CProgress& window, int startPercent, const ProgressQuery& query) {
    const dateTime start = dateTime::Now();
    ProgressEstimate estimate(startPercent);
    for (;;) {
        int percent = 0;
        if (!query(&percent)) return WatchEnd::Stopped;
        const long elapsed = ElapsedSeconds(start, dateTime::Now());
        window.SetValues(percent, ToShownSeconds(elapsed), estimate.Update(percent, elapsed));
        window.Show();
        if (EscapeDuringWait()) return WatchEnd::Escape;
    }
}

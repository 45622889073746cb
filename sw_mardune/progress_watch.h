// What the progress windows of long drive operations share: the elapsed
// time of a run, the estimated total that follows the percentage, and the
// loop that reads the controller once per second into the window until the
// operation stops answering or the operator leaves with Escape. Leaving
// never stops the operation; it goes on in the controller.
#pragma once

#include <cstdint>
#include <functional>

#include <pavona/datetime.h>

class CProgress;

// Waits for the next reading (one second); the first of the wanted keys
// (a list ending with 0) pressed meanwhile, or 0. Other keys are read and
// dropped, so that they do not pile up behind the window.
int KeyDuringWait(const int* wanted);

// Seconds from start to now, counted from day numbers and seconds of the
// day, so that a run over midnight counts on. A clock set back gives 0.
long ElapsedSeconds(const dateTime& start, const dateTime& now);

// A percentage as the controller reports it, held to 0..100.
int ClampPercent(std::uint32_t value);

// The estimated total time of a run that started at a percentage p0. It is
// recomputed only when the percentage has risen above the one shown last,
// from the rise since the start: (100 - p0) x E / (p - p0).
class ProgressEstimate {
public:
    explicit ProgressEstimate(int startPercent) : start_(startPercent), last_(startPercent) {}

    // The estimate in seconds after a reading of percent at elapsed
    // seconds; -1 while it is not known.
    int Update(int percent, long elapsed);
    int Get() const { return estimate_; }

private:
    int start_;
    int last_;
    int estimate_ = -1;
};

// Reads the operation's percentage; false when it no longer answers.
using ProgressQuery = std::function<bool(int* percent)>;

enum class WatchEnd { Stopped, Escape };

// The run from startPercent, one query per second into the window (which is
// set up), until the query fails (Stopped) or Escape is pressed.
WatchEnd WatchProgress(CProgress& window, int startPercent, const ProgressQuery& query);

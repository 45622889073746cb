// Parity verification and recalculation, and the progress of builds and
// rebuilds, through the request record of the long-running operations.
#include <vemorlib/array_drive.h>

#include <krxlib/krxarrays.h>
#include <vemorlib/controller.h>

#include <cstring>

#include "array_drive_internal.h"

using namespace arraydrive;
namespace pw = krxArrayProgressWord;

namespace {

bool IsParityRunning(std::uint8_t p) { return p == ar::kParityRunning1 || p == ar::kParityRunning2; }

// Capacity is set to 0 because these operations report just a state and a percentage.
void PutAnswer(ArrayOpRequest& op, std::uint32_t state, std::uint32_t percent) {
    op.SetState(state);
    op.SetValue(percent);
    op.SetCapacity(0);
}

}  // namespace

// Starts, queries or stops a verification. Starting and stopping wait until the refreshed record
// shows the new parity state, so the answer put into op describes what the controller reports and
// not merely what was requested.
bool CArrayDrive::ParityVerify(ArrayOpRequest& op) {
    std::uint8_t word[4] = {};
    switch (op.Kind()) {
    case ArrayOpRequest::kStart: {
        if (IsParityRunning(GetParityState())) return Fail(vemorErrWrongState);
        word[pw::kRequest] = pw::kStart;
        if (!Keep(krxArrayParityVerify(handle_, number_, word))) return false;
        // A short verification may be over before the first query sees it running, so 100 percent
        // counts as started too. Without that the wait would run out and report a protocol error.
        const auto started = [&] { return IsParityRunning(GetParityState()) || word[pw::kPercent] >= 100; };
        const auto read = [&] {
            // The word is both request and answer, so it is rebuilt before each query; the last
            // answer would otherwise go out as the request.
            std::memset(word, 0, sizeof word);
            word[pw::kRequest] = pw::kQuery;
            return Keep(krxArrayParityVerify(handle_, number_, word)) && Refresh();
        };
        if (!WaitForState(started, read)) return false;
        parityProgress_ = 0;
        break;
    }
    case ArrayOpRequest::kQuery: {
        word[pw::kRequest] = pw::kQuery;
        const bool queried = Keep(krxArrayParityVerify(handle_, number_, word));
        const bool refreshed = queried && Refresh();
        // The answer is filled in even when the query or the refresh failed, from the parity state
        // the object then holds.
        PutAnswer(op, GetParityState(), word[pw::kPercent]);
        // True means "still running". False covers a failed request as well as a normal end, such
        // as 100 percent or a parity state that has left the running ones.
        return refreshed && word[pw::kPercent] <= 99 && IsParityRunning(GetParityState());
    }
    case ArrayOpRequest::kStop: {
        // Stopping is narrower than the test in kStart: of the two running states, only
        // kParityRunning2 can be stopped.
        if (GetParityState() != ar::kParityRunning2) return Fail(vemorErrWrongState);
        word[pw::kRequest] = pw::kStop;
        if (!Keep(krxArrayParityVerify(handle_, number_, word))) return false;
        if (!WaitForState([&] { return GetParityState() != ar::kParityRunning2; }, [&] { return Refresh(); }))
            return false;
        parityProgress_ = kParityStopped;
        break;
    }
    default:
        return Fail(vemorErrInvalidParameter);
    }
    PutAnswer(op, GetParityState(), word[pw::kPercent]);
    return true;
}

// Recalculation is started by writing the array back as idle with its component states cleared,
// then asking for the build progress and waiting until the state is no longer ready.
bool CArrayDrive::RecalculateParity(ArrayOpRequest& op) {
    if (op.Kind() != ArrayOpRequest::kStart) return Fail(vemorErrInvalidParameter);
    std::uint8_t record[ar::kSize];
    std::memcpy(record, info_.record.data(), sizeof record);
    record[ar::kState] = ar::kStateIdle;
    for (int i = 0; i < GetComponentCount() && i < static_cast<int>(ar::kMaxEntries); ++i)
        record[ar::entryAt(static_cast<std::size_t>(i)) + ar::entry::kState] = 0;
    if (!WriteRecord(record)) return false;
    std::uint8_t word[4] = {};
    if (!Keep(krxGetArrayBuildProgress(handle_, number_, word))) return false;
    if (!WaitForState([&] { return GetState() != ar::kStateReady; }, [&] { return Refresh(); })) return false;
    op.SetState(GetState());
    // The percentage was read before the wait, while the state comes from the refresh that ended
    // it.
    op.SetValue(word[pw::kPercent]);
    return true;
}

bool CArrayDrive::GetProgress(ArrayOpRequest& op) {
    if (op.Kind() != ArrayOpRequest::kQuery) return Fail(vemorErrInvalidParameter);
    // This state, taken before the refresh, decides whether the request is allowed and whether the
    // percentage is forced to 0. The answer carries the state read afterwards.
    const std::uint8_t state = GetState();
    if (state != ar::kStateIdle && state != ar::kStateBuild) return Fail(vemorErrWrongState);
    std::uint8_t word[4] = {pw::kQuery, 0, 0, 0};
    krxStatus status;
    if (GetLevel() == 10)
        status = krxGetRebuildProgress(handle_, number_, word);
    else if (GetFlags() & ar::kFlagDestructive)
        status = krxGetArrayProgressExt(handle_, number_, word);
    else
        status = krxGetArrayBuildProgress(handle_, number_, word);
    // A progress request that fails is taken as finished, so the caller sees 100. An idle array
    // overrides this with 0 on the next line, even after a failure.
    std::uint32_t percent = status != krxSuccess ? 100 : word[pw::kPercent];
    if (state == ar::kStateIdle) percent = 0;
    if (!Refresh()) return false;
    PutAnswer(op, GetState(), percent);
    return true;
}

bool CArrayDrive::GetExpandProgress(ArrayOpRequest& op) {
    if (op.Kind() != ArrayOpRequest::kQuery) return Fail(vemorErrInvalidParameter);
    // Expansion is followed in the two rebuild states, whereas GetProgress accepts idle and build,
    // so a caller has to choose by the array's state.
    if (GetState() != ar::kStateRebuild && GetState() != ar::kStateRebuild2) return Fail(vemorErrWrongState);
    std::uint8_t word[4] = {pw::kQuery, 0, 0, 0};
    const krxStatus status = krxGetArrayExpandProgress(handle_, number_, word);
    const std::uint32_t percent = status != krxSuccess ? 100 : word[pw::kPercent];
    if (!Refresh()) return false;
    PutAnswer(op, GetState(), percent);
    return true;
}

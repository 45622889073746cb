// The firmware update screen: an image file chosen from a directory,
// checked against the console's rules, then prepared and programmed with
// the erase and the download shown as they run.
#pragma once

#include <cstdint>
#include <memory>

#include <pavona/datetime.h>
#include <vemorlib/firmware.h>

class CController;
class CProgress;

// 1 after an image was programmed, else 0.
int FirmwareUpdate(CController* controller);

// The erase as a busy box, then the download in a progress window with
// elapsed and estimated time.
class CMarduneFirmwareProgress final : public IFirmwareProgress {
public:
    static constexpr int kErasing = 1;
    static constexpr int kDownloading = 2;

    CMarduneFirmwareProgress();
    ~CMarduneFirmwareProgress();
    CMarduneFirmwareProgress(const CMarduneFirmwareProgress&) = delete;
    CMarduneFirmwareProgress& operator=(const CMarduneFirmwareProgress&) = delete;

    void Update(int phase, int percent, int reserved) override;

    int GetState() const { return state_; }
    CProgress* GetWindow() const { return window_.get(); }

private:
    std::unique_ptr<CProgress> window_;
    int state_ = kErasing;
    dateTime start_;
};

// Seconds from start to now, across midnight and any number of days.
long FirmwareElapsedSeconds(const dateTime& start, const dateTime& now);
// The whole download's time from the part done; -1 before anything is done.
int FirmwareEstimateSeconds(long elapsed, int percent);

// The build number of an image: header byte 7, with byte 18 as its high
// byte from header revision 3 on.
int FirmwareImageBuild(const FirmwareFileRecord& record);

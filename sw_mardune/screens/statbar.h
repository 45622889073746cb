// The building blocks of the live statistics windows: the scale axis, the
// plain bar, the drive bars (read and write transfer and request rates of
// one drive, or the total of several) and the cache bars (a hit or dirty
// share with its running average). Each is a window drawn into its parent,
// the statistics window, and reads its figures from the object model's
// samples.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pavona/window.h>

class CController;
class CPhysDrive;
class CLogDrive;
class CHostDrive;

// The step the last axis was given; the one new drive bars start with.
extern int ScaleStep;
inline constexpr int kScaleStepStart = 4;
inline constexpr int kLastScaleStep = 11;
// The value of one 5-column division at a step (0 above the last step).
int GetScaleStepValue(int step);

// Rates of a drive between two samples: the block and request counts of
// both, dt milliseconds apart. 64-bit arithmetic; each rate is held to the
// 32 bits it is shown in.
struct DriveCounts {
    std::uint32_t readRequests = 0, writeRequests = 0, readBlocks = 0, writeBlocks = 0;
};
struct DriveRates {
    std::uint32_t readKB = 0, writeKB = 0, readIO = 0, writeIO = 0;
};
DriveRates ComputeDriveRates(const DriveCounts& current, const DriveCounts& previous, std::uint32_t dt,
                             std::uint32_t blockBytes);
// part x 100 / whole in 64 bits, 0 for a whole of 0.
std::uint32_t Percentage(std::uint64_t part, std::uint64_t whole);
// The cells of a bar width wide that a value of max fills, 0 to width.
int BarCells(int width, std::int64_t value, std::int64_t max);

// A drive's size in MB from its block count and block size.
std::uint64_t SizeInMb(std::uint64_t blocks, std::uint64_t blockSize);

// ---- the axis ---------------------------------------------------------------

class CStatAxis : public window {
public:
    CStatAxis(const rect& r, const windowStyle* look, window* owner, const windowStyle* schemes = nullptr);

    void PaintIt() override;
    void SetStep(int step);
    void SetText(const char* text);
    int GetStep() const { return step_; }
    const char* GetText() const { return text_.c_str(); }
    std::uint8_t GetColor() const { return color_; }

private:
    std::string text_;
    int step_;
    std::uint8_t color_;
};

// ---- the plain bar ------------------------------------------------------------

class CBar : public window {
public:
    CBar(const rect& r, const windowStyle* look, window* owner, const windowStyle* schemes = nullptr);

    void PaintIt() override;
    void SetMax(std::int64_t max) { max_ = max == 0 ? 1 : max; }
    void SetValue(std::int64_t value);
    void SetShowMaxValue(int on) { showPeak_ = on; }
    std::int64_t GetMax() const { return max_; }
    std::int64_t GetValue() const { return value_; }
    std::int64_t GetMaxValue() const { return peak_; }
    int GetShowMaxValue() const { return showPeak_; }

    static constexpr std::uint8_t kValueChar = 219;
    static constexpr std::uint8_t kPeakChar = 177;

private:
    std::int64_t max_ = 100;
    std::int64_t value_ = 0;
    std::int64_t peak_ = 0;
    int showPeak_ = 1;
};

// ---- the statistics bars --------------------------------------------------------

inline constexpr int kStatBarColours = 5;

class CStatBar : public window {
public:
    // colours: row-0 label, row-1 label, description, first bar, second bar.
    CStatBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
             const windowStyle* schemes = nullptr);
    int Show() override;
    virtual void SetDataSource(void* /*object*/) {}
    virtual void UpdateValues() {}

    void SetDescription(const char* text) { description_ = text != nullptr ? text : ""; }
    const char* GetDescription() const { return description_.c_str(); }
    std::uint32_t GetTime() const { return time_; }
    CBar* GetBar1() const { return bar1_.get(); }
    CBar* GetBar2() const { return bar2_.get(); }

protected:
    // The child bars at the column, w wide: the first on row 0, the second on
    // row 1 of a bar of two rows or more.
    void MakeBars(int column, int w);
    void PaintBars();

    std::uint8_t colours_[kStatBarColours];
    windowStyle barStyles_[2];
    std::unique_ptr<CBar> bar1_;
    std::unique_ptr<CBar> bar2_;
    std::string description_;
    std::uint32_t time_ = 0;
};

// Read and write rates of a drive: three rows, the bars from column 21 on.
class CDrvBar : public CStatBar {
public:
    static constexpr int kBarColumn = 21;

    CDrvBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
            const windowStyle* schemes = nullptr);

    void PaintIt() override;
    virtual const char* GetDriveName() { return nullptr; }
    void SetStep(int step);
    int GetStep() const { return step_; }
    std::int64_t GetReadValue() const { return bar1_ ? bar1_->GetValue() : 0; }
    std::int64_t GetWriteValue() const { return bar2_ ? bar2_->GetValue() : 0; }
    std::uint32_t GetIORead() const { return rates_.readIO; }
    std::uint32_t GetIOWrite() const { return rates_.writeIO; }
    std::uint32_t GetBlockBytes() const { return blockBytes_; }

protected:
    // New rates: the bars follow, the bar repaints.
    void ShowRates(const DriveRates& rates);
    // The rates from a drive's current and previous samples (words 0 the
    // raw stamp, 1 the elapsed milliseconds, 3 to 6 the counters).
    template <class Sample>
    void UpdateFromSamples(const Sample& current, const Sample& previous);

    int step_;
    DriveRates rates_;
    std::uint32_t blockBytes_ = 512;
};

class CPhysBar : public CDrvBar {
public:
    using CDrvBar::CDrvBar;
    void SetDataSource(void* object) override;
    void UpdateValues() override;
    const char* GetDriveName() override;

private:
    CPhysDrive* drive_ = nullptr;
};

class CLogBar : public CDrvBar {
public:
    using CDrvBar::CDrvBar;
    void SetDataSource(void* object) override;
    void UpdateValues() override;
    const char* GetDriveName() override;

private:
    CLogDrive* drive_ = nullptr;
};

class CHostBar : public CDrvBar {
public:
    using CDrvBar::CDrvBar;
    void SetDataSource(void* object) override;
    void UpdateValues() override;
    const char* GetDriveName() override;

private:
    CHostDrive* drive_ = nullptr;
    char name_[9] = {};
};

// The total of the drive bars it lists.
class CSumDrvBar : public CDrvBar {
public:
    CSumDrvBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
               const windowStyle* schemes = nullptr);
    void Add(const CDrvBar* bar) { bars_.push_back(bar); }
    void UpdateValues() override;

private:
    std::vector<const CDrvBar*> bars_;
};

// ---- the cache bars ---------------------------------------------------------------

// Words of the controller's statistics sample (CController::GetStatRecord).
namespace cachesample {
inline constexpr int kElapsed = 1;
inline constexpr int kLayout = 2;  // non-zero: the request words of the separate form
inline constexpr int kWords = 49;
}  // namespace cachesample

class CCacheBar : public CStatBar {
public:
    static constexpr int kBarColumn = 23;
    static constexpr int kTextSize = 40;

    CCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
              const windowStyle* schemes = nullptr);

    void SetDataSource(void* object) override;
    void PaintIt() override;
    void SetText(int index, const char* text);
    // percent into the first bar; unless skipAverage, into the running
    // average the second bar shows.
    void SetValue(std::uint32_t percent, int skipAverage);
    void ResetCounter() { averageCount_ = 0, averageSum_ = 0; }
    void SetCacheType(int type) { cacheType_ = type; }

    std::uint32_t GetReplacements() const { return replacements_; }
    std::uint32_t GetFlushWrites() const { return flushWrites_; }
    std::uint32_t GetCacheWrites() const { return cacheWrites_; }
    std::int64_t GetValue() const { return bar1_ ? bar1_->GetValue() : 0; }
    std::int64_t GetAvgValue() const { return bar2_ ? bar2_->GetValue() : 0; }
    int GetCacheType() const { return cacheType_; }
    int GetCacheOn() const { return cacheOn_; }
    int GetDelWriteOn() const { return delayedWriteOn_; }
    std::uint32_t GetUsedBuffers() const { return usedBuffers_; }
    std::uint32_t GetMaxBuffers() const { return maxBuffers_; }
    std::uint32_t GetBufferSize() const { return bufferBytes_; }
    std::uint32_t GetCount() const { return count_; }

protected:
    // The three samples as words: 0 current, 1 previous, 2 base.
    std::uint32_t Word(int sample, int word) const;
    // The flags and buffer figures of the current sample, the bar's time.
    void TakeSettings();

    std::string texts_[2];
    CController* controller_ = nullptr;
    std::uint32_t averageCount_ = 0;
    std::uint64_t averageSum_ = 0;
    std::uint32_t replacements_ = 0, flushWrites_ = 0, cacheWrites_ = 0;
    int cacheType_ = 0;
    int cacheOn_ = 0;
    int delayedWriteOn_ = 0;
    std::uint32_t usedBuffers_ = 0, maxBuffers_ = 0, bufferBytes_ = 0;
    std::uint32_t count_ = 0;
};

// The read or write hit share of the last interval.
class CHitCacheBar : public CCacheBar {
public:
    CHitCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner, bool writes);
    void UpdateValues() override;

private:
    bool writes_;
};

class CReadCacheBar : public CHitCacheBar {
public:
    CReadCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner)
        : CHitCacheBar(r, look, colours, owner, false) {}
};

class CWriteCacheBar : public CHitCacheBar {
public:
    CWriteCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner)
        : CHitCacheBar(r, look, colours, owner, true) {}
};

// The share of dirty buffers among the used ones.
class CDirtyCacheBar : public CCacheBar {
public:
    CDirtyCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner);
    void UpdateValues() override;
};

// The live statistics windows: the drive window (a scrolling column of rate
// bars between two scale axes, with their total), the cache window (plain,
// or data and parity cache side by side in administrator mode) and the
// driver window. Each runs its own modal loop: it waits in steps of 100 ms
// while it reads the keys, samples the controller after the chosen number
// of steps, repaints, updates the foot line and, with logging on, appends a
// row to its log file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>

#include <pavona/window.h>

#include "statbar.h"

class CController;

// Kinds of window.
enum : int {
    kStatPhysical = 0,
    kStatLogical = 1,
    kStatHost = 2,
    kStatCache = 3,
    kStatDriver = 4,
};

// A window shows at most this many drives.
inline constexpr int kMaxStatBars = 256;
// The log file name the operator may type: as long as the path question takes.
inline constexpr std::size_t kLogNameCapacity = 64 + 1;

class CStatWindow : public window {
public:
    CStatWindow(const rect& r, const windowStyle* look, window* owner);
    ~CStatWindow() override;

    virtual void LogPrintHeader();
    virtual void LogUpdate() {}
    virtual void LogPrintTrailer() {}
    virtual void UpdateFootLine() {}
    virtual void PreProcess();
    virtual void PostProcess();
    virtual int SetUp(CController* controller, int kind, int sampleRate) = 0;
    virtual void Process() = 0;

    void SetSampleRate(int rate) { sampleRate_ = rate; }
    void SetLogging(int on) { logging_ = on; }
    // Asks for the log file's name: the name, or null (logging is off then).
    const char* GetFileName();

    int GetBarCount() const { return barCount_; }
    int GetSampleRate() const { return sampleRate_; }
    int GetLogging() const { return logging_; }
    int GetSamples() const { return samples_; }
    int GetKind() const { return kind_; }
    const char* GetTitle() const { return title_; }
    CStatBar* GetBar(int i) const { return i >= 0 && i < barCount_ ? bars_[i].get() : nullptr; }

protected:
    // Adds a bar the window then owns; false when the table is full (the bar goes).
    bool AddBar(CStatBar* bar);
    // The header's controller and system names.
    const char* ControllerName() const;
    const char* SystemName() const;
    // Waits one step of 100 ms; then every key that is waiting goes to
    // onKey. True when Escape was among them.
    template <class OnKey>
    bool WaitStep(OnKey onKey);
    // The modal loop: sampleRate steps, then a sample, until a step in
    // which Escape was read; then PostProcess.
    template <class OnKey, class Sample>
    void SampleLoop(OnKey onKey, Sample sample);
    // The cache and driver windows' foot line.
    void PrintShortFootLine();
    // The interval since the last logged sample, in the first bar's time.
    std::uint32_t LoggedInterval();

    const char* title_ = "";
    std::unique_ptr<CStatBar> bars_[kMaxStatBars];
    int barCount_ = 0;
    CController* controller_ = nullptr;
    int kind_ = 0;
    int sampleRate_ = 20;
    int samples_ = 0;
    int logging_ = 0;
    std::FILE* logFile_ = nullptr;
    std::uint32_t lastTime_ = 0;
    char logName_[16] = {};
};

class CDrvStatWin : public CStatWindow {
public:
    using CStatWindow::CStatWindow;
    ~CDrvStatWin() override;

    int Show() override;
    void PaintIt() override;
    void LogPrintHeader() override;
    void LogUpdate() override;
    void UpdateFootLine() override;
    int SetUp(CController* controller, int kind, int sampleRate) override;
    void Process() override;

    void ApplyScaleStep(int step);
    void ScrollUp();
    void ScrollDown();
    void ScrollPageUp();
    void ScrollPageDown();
    void UpdateScrollArrows();
    // 1 when Escape was among the keys.
    int HandleKey(int key);
    // One sample: the controller's statistics, every bar, the log, the foot line.
    void TakeSample();

    int GetVisibleRows() const { return visibleRows_; }
    int GetFirstVisible() const { return firstVisible_; }
    CStatAxis* GetTopAxis() const { return axisTop_.get(); }
    CSumDrvBar* GetSumBar() const { return sumBar_.get(); }

private:
    void CreatePhysBars();
    void CreateLogBars();
    void CreateHostBars();
    template <class Bar, class Drive>
    void CreateBar(Drive& drive);
    int RowOf(int place) const { return kFirstBarRow + kBarRows * place; }
    void PlaceVisible();

    static constexpr int kFirstBarRow = 3;
    static constexpr int kBarRows = 3;

    std::unique_ptr<CStatAxis> axisTop_;
    std::unique_ptr<CStatAxis> axisBottom_;
    std::unique_ptr<CSumDrvBar> sumBar_;
    int visibleRows_ = 0;
    int firstVisible_ = 0;
};

class CCacheStatWin : public CStatWindow {
public:
    using CStatWindow::CStatWindow;

    int Show() override;
    void PaintIt() override;
    void LogPrintHeader() override;
    void LogUpdate() override;
    void UpdateFootLine() override;
    int SetUp(CController* controller, int kind, int sampleRate) override;
    void Process() override;
    virtual void UpdateReplacements();
    void TakeSample();

protected:
    template <class Bar>
    void CreateBar(const rect& r, const std::uint8_t (&colours)[2][kStatBarColours], int cacheType);
};

class CAdvCacheStatWin : public CCacheStatWin {
public:
    using CCacheStatWin::CCacheStatWin;

    void PaintIt() override;
    int SetUp(CController* controller, int kind, int sampleRate) override;
    void UpdateReplacements() override;
};

class CDriverStatWin : public CStatWindow {
public:
    static constexpr std::size_t kRecordSize = 22;
    static constexpr std::size_t kFigures = 6;  // the eight 16-bit values start here
    static constexpr int kValues = 8;

    using CStatWindow::CStatWindow;

    void PaintIt() override;
    void LogPrintHeader() override;
    void LogUpdate() override;
    void UpdateFootLine() override;
    int SetUp(CController* controller, int kind, int sampleRate) override;
    void Process() override;
    void TakeSample();
    int GetValue(int i) const;

private:
    std::uint8_t record_[kRecordSize] = {};
    long long lastLogged_ = 0;
};

/*
 * Turns the controller's raw statistics samples into text lines and horizontal bars, with an axis
 * that scales the drive bars. A bar gets its source through SetDataSource, which also notes the
 * time of the newest sample; each UpdateValues then compares samples, derives rates or
 * percentages, passes them to one or two CBar children and repaints. Drive bars show throughput
 * against the current scale step, cache bars show percentages from 0 to 100, and the sum bar adds
 * up what other drive bars have already computed. Painting does nothing while a window is not
 * shown, so values may be set beforehand.
 */
#include "statbar.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

#include <pavona/format.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/channel_info.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/drive_info.h>
#include <rqdx/records/host_drive_list.h>
#include <vemorlib/controller.h>
#include <vemorlib/host_drive.h>
#include <vemorlib/log_drive.h>
#include <vemorlib/phys_drive.h>

#include "colors.h"
#include "repair.h"

// New axes and drive bars start at this step. CStatAxis::SetStep changes it, while
// CDrvBar::SetStep changes its own bar only, so the bars have to be told separately to stay in
// line with the axis.
int ScaleStep = kScaleStepStart;

namespace {

// KB/s for one axis division of kDivision columns. Each value divides by 5 without remainder,
// which CDrvBar::SetStep relies on for an exact figure per column.
constexpr int kScaleStepValues[kLastScaleStep + 1] = {20, 50, 100, 200, 500, 1000, 2000, 5000, 10000, 20000, 50000, 100000};

// Steps whose labels carry one decimal.
bool StepHasDecimal(int step) { return (step >= 2 && step <= 7) || step == 11; }

constexpr int kDivision = 5;
constexpr char kDefaultAxisText[] = "          KB/s  IO/s";
constexpr std::uint8_t kTickFirst = 195, kTickFive = 197, kTick = 194, kTickLine = 196;

constexpr std::uint32_t kHostBlockBytes = 512;
constexpr std::uint32_t kMillisPerSecond = 1000;

// Holds a value at the 32-bit maximum instead of letting it wrap to a small, believable number.
std::uint32_t Hold32(std::uint64_t v) {
    return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                         : static_cast<std::uint32_t>(v);
}

// Holds a window's own refresh at 0 while it is drawn, then shows it once.
class PaintHold {
public:
    explicit PaintHold(window& w) : w_(w), saved_(w.GetAutoRefresh()) { w_.SetAutoRefresh(0); }
    // Puts back the setting found at the start, so a window whose refresh was already off stays
    // off.
    ~PaintHold() { w_.SetAutoRefresh(saved_); }
    PaintHold(const PaintHold&) = delete;
    PaintHold& operator=(const PaintHold&) = delete;

private:
    window& w_;
    int saved_;
};

windowStyle PlainStyle(std::uint8_t attribute) { return {0, attribute, attribute, attribute, ' '}; }

// The counters of a drive's sample: words 3 to 6.
template <class Sample>
DriveCounts CountsOf(const Sample& s) {
    return {s[3], s[4], s[5], s[6]};
}

}  // namespace

// A step outside the table gives 0; a bar scaled with it has a maximum of 0 and draws no cells.
int GetScaleStepValue(int step) { return step < 0 || step > kLastScaleStep ? 0 : kScaleStepValues[step]; }

DriveRates ComputeDriveRates(const DriveCounts& current, const DriveCounts& previous, std::uint32_t dt,
                             std::uint32_t blockBytes) {
    DriveRates r;
    // Without elapsed time there is no rate, and the divisions below would be by zero.
    if (dt == 0) return r;
    // The counters are the controller's 32-bit registers: a difference
    // across their wrap is taken in 32 bits, the products in 64.
    auto rate = [dt](std::uint32_t now, std::uint32_t then, std::uint64_t factor) {
        // The 32-bit difference stays right across one wrap: from 0xFFFFFFFB to 5 it is 10.
        return Hold32(std::uint64_t{static_cast<std::uint32_t>(now - then)} * factor / dt);
    };
    // Blocks times bytes per block over milliseconds is bytes per millisecond, which equals KB/s
    // with 1000 bytes to the KB: 2048 blocks of 512 bytes in 1000 ms give 1048.
    r.readKB = rate(current.readBlocks, previous.readBlocks, blockBytes);
    r.writeKB = rate(current.writeBlocks, previous.writeBlocks, blockBytes);
    // The factor 1000 turns requests per millisecond into requests per second: 50 requests in 500
    // ms give 100.
    r.readIO = rate(current.readRequests, previous.readRequests, kMillisPerSecond);
    r.writeIO = rate(current.writeRequests, previous.writeRequests, kMillisPerSecond);
    return r;
}

std::uint32_t Percentage(std::uint64_t part, std::uint64_t whole) {
    // The result is rounded down, so 2 of 3 gives 66, and it may exceed 100 when part is larger
    // than whole.
    return whole == 0 ? 0 : Hold32(part * 100 / whole);
}

// Scales a value to character cells, rounded down and never wider than the bar: 50 of 100 on 40
// columns fills 20 cells, while 1 of 100 fills none.
int BarCells(int width, std::int64_t value, std::int64_t max) {
    if (width <= 0 || value <= 0 || max <= 0) return 0;
    if (value >= max) return width;
    return static_cast<int>(static_cast<std::int64_t>(width) * value / max);
}

// Dividing before multiplying keeps the intermediate product small, at the cost of dropping an
// incomplete group of 1024 blocks. 4194304 blocks of 512 bytes give 4096 * 512 / 1024 = 2048 MB.
std::uint64_t SizeInMb(std::uint64_t blocks, std::uint64_t blockSize) { return blocks / 1024 * blockSize / 1024; }

// ---- CStatAxis ---------------------------------------------------------------

CStatAxis::CStatAxis(const rect& r, const windowStyle* look, window* owner, const windowStyle* schemes)
    : window(r, look, owner, schemes), text_(kDefaultAxisText), step_(ScaleStep), color_(CurrentHalf(clStatAxis)) {}

// Also stores the step in the shared ScaleStep, so axes and drive bars created later start with
// it.
void CStatAxis::SetStep(int step) {
    ScaleStep = step;
    step_ = step;
    PaintIt();
}

// Only stores the text, null counting as empty; the change is seen at the next paint.
void CStatAxis::SetText(const char* text) { text_ = text != nullptr ? text : ""; }

void CStatAxis::PaintIt() {
    if (!IsShown()) return;
    PaintHold hold(*this);
    Clear(rect(0, 0, width, height));
    const std::int64_t v = GetScaleStepValue(step_);
    std::int64_t divisor = 1;
    const char* unit = "KB/s";
    // The unit changes where labels would grow too long: from 100 KB/s per division they are in
    // MB/s, at 100000 in GB/s. StepHasDecimal follows these same limits, so the two must be
    // changed together.
    if (v > 99) divisor = 1000, unit = "MB/s";
    if (v > 99999) divisor = 1000000, unit = "GB/s";
    const bool decimal = StepHasDecimal(step_);
    PrintAttr(0, 1, text_.c_str(), color_);
    const int labelLength = static_cast<int>(text_.size());
    const int divisions = (width - labelLength) / kDivision;
    // Stops one division early to leave room for the unit. With the default text of 20 characters
    // and a width of 80 there are 12 divisions, 11 ticks, and the unit starts at column 74.
    for (int i = 0; i + 1 < divisions; ++i) {
        const int tickColumn = labelLength + 1 + kDivision * i;
        const std::uint8_t tick = i == 0 ? kTickFirst : i % 5 == 0 ? kTickFive : kTick;
        Fill(tickColumn, 1, 1, tick, color_);
        Fill(tickColumn + 1, 1, kDivision - 1, kTickLine, color_);
        const std::int64_t value = i * v;
        char label[24];
        if (decimal) {
            // At 100 KB/s per division, the fourth tick has the value 300 and is labelled 0.3.
            FormatBuffer(label, "%2d.%1d", value / divisor, value % divisor * 10 / divisor);
            // Starting one column further left than a whole number puts the decimal point above
            // the tick; a whole number of up to two digits has its last digit there. The lower
            // limit of 0 matters when the axis text is empty.
            PrintAttr(std::max(0, labelLength + kDivision * i - 1), 0, label, color_);
        } else {
            FormatBuffer(label, "%2d", value / divisor);
            PrintAttr(std::max(0, labelLength + kDivision * i), 0, label, color_);
        }
    }
    PrintAttr(std::max(0, kDivision * (divisions - 1) + labelLength - 1), 0, unit, color_);
}

// ---- CBar ---------------------------------------------------------------------

CBar::CBar(const rect& r, const windowStyle* look, window* owner, const windowStyle* schemes)
    : window(r, look, owner, schemes) {}

// The peak only rises here, and nothing is drawn until the next PaintIt.
void CBar::SetValue(std::int64_t value) {
    value_ = value;
    peak_ = std::max(peak_, value);
}

void CBar::PaintIt() {
    if (!IsShown()) return;
    PaintHold hold(*this);
    Clear(rect(0, 0, width, height));
    // The peak goes first and the value is drawn over it, so the peak character remains only
    // beyond the value. With 40 columns, a maximum of 100, a peak of 75 and a value of 25, cells
    // 10 to 29 show the peak.
    if (showPeak_) Fill(0, 0, BarCells(width, peak_, max_), kPeakChar, style.textAttr);
    Fill(0, 0, BarCells(width, value_, max_), kValueChar, style.textAttr);
}

// ---- CStatBar -------------------------------------------------------------------

CStatBar::CStatBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
                   const windowStyle* schemes)
    : window(r, look, owner, schemes) {
    // Without a colour table, every colour falls back to the text attribute of look, which must
    // not be null then.
    for (int i = 0; i < kStatBarColours; ++i) colours_[i] = colours != nullptr ? colours[i] : look->textAttr;
    // The child bars are given the addresses of these styles, so they are filled here, before a
    // derived constructor calls MakeBars.
    barStyles_[0] = PlainStyle(colours_[3]);
    barStyles_[1] = PlainStyle(colours_[4]);
}

// Called by the derived constructors, which know their own layout. A failed allocation leaves the
// pointer null, and the bar goes on as text only, which is why each use tests the pointer.
void CStatBar::MakeBars(int column, int w) {
    bar1_.reset(new (std::nothrow) CBar(rect(column, 0, w, 1), &barStyles_[0], this));
    // Every bar of two rows or more shows its second figure.
    if (height >= 2) bar2_.reset(new (std::nothrow) CBar(rect(column, 1, w, 1), &barStyles_[1], this));
}

void CStatBar::PaintBars() {
    if (bar1_) bar1_->PaintIt();
    if (bar2_) bar2_->PaintIt();
}

int CStatBar::Show() {
    const int shownNow = window::Show();
    if (bar1_) bar1_->Show();
    if (bar2_) bar2_->Show();
    return shownNow;
}

// ---- CDrvBar ---------------------------------------------------------------------

CDrvBar::CDrvBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
                 const windowStyle* schemes)
    : CStatBar(r, look, colours, owner, schemes), step_(ScaleStep) {
    // The bars must exist before SetStep, which sets their maxima from their widths.
    MakeBars(kBarColumn, width - kBarColumn - 1);
    SetStep(step_);
}

void CDrvBar::SetStep(int step) {
    step_ = step;
    // Ties the bars to the axis, where a division is five columns wide: step 0 is 20 KB/s per
    // division, so 4 per column, and a bar of 50 columns is full at 200 KB/s.
    const std::int64_t perColumn = GetScaleStepValue(step) / kDivision;
    if (bar1_) bar1_->SetMax(perColumn * bar1_->rect::GetWidth());
    if (bar2_) bar2_->SetMax(perColumn * bar2_->rect::GetWidth());
    PaintIt();
}

void CDrvBar::PaintIt() {
    if (!IsShown()) return;
    PaintHold hold(*this);
    Clear(rect(0, 0, width, height));
    char line[64];
    // The field widths end the two figures in columns 13 and 19, right below the KB/s and IO/s
    // headings of the default axis text.
    FormatBuffer(line, "Read:    %5lu %5lu", static_cast<unsigned long>(GetReadValue()), rates_.readIO);
    PrintAttr(0, 0, line, colours_[0]);
    FormatBuffer(line, "Write:   %5lu %5lu", static_cast<unsigned long>(GetWriteValue()), rates_.writeIO);
    PrintAttr(0, 1, line, colours_[1]);
    PrintAttr(10, 2, description_.c_str(), colours_[2]);
    PaintBars();
}

void CDrvBar::ShowRates(const DriveRates& rates) {
    rates_ = rates;
    // The bars show throughput only; the request rates appear just in the text.
    if (bar1_) bar1_->SetValue(rates.readKB);
    if (bar2_) bar2_->SetValue(rates.writeKB);
    PaintIt();
}

// time_ holds the stamp of the sample last evaluated. An unchanged stamp means there is no new
// sample, so the figures on the screen stay instead of being computed over zero time.
template <class Sample>
void CDrvBar::UpdateFromSamples(const Sample& current, const Sample& previous) {
    // Word 1 is the elapsed time in milliseconds; word 0 is the raw stamp.
    const std::uint32_t now = current[1];
    if (now == time_) return;
    ShowRates(ComputeDriveRates(CountsOf(current), CountsOf(previous), now - time_, blockBytes_));
    time_ = now;
}

// ---- drives ------------------------------------------------------------------------

void CPhysBar::SetDataSource(void* object) {
    // The pointer arrives untyped, so the caller has to pass a CPhysDrive here; the logical, host
    // and cache bars each expect their own class in the same way.
    drive_ = static_cast<CPhysDrive*>(object);
    if (drive_ == nullptr) return;
    const CController* c = drive_->GetController();
    const int channel = drive_->GetChannelIndex();
    // Starts out empty, so a drive without a controller or with a channel out of range is
    // described without a channel name.
    char channelName[ControllerChannel::kNameSize + 1] = {};
    if (c != nullptr && channel >= 0 && channel < CController::kChannels)
        le::getText(channelName, sizeof channelName, c->GetChannel(channel).name, 0, ControllerChannel::kNameSize);
    const std::uint8_t* info = drive_->GetInfo();
    const std::uint64_t size = SizeInMb(le::get32(info, rqdx::deviceinfo::kCapacity),
                                        le::get16(info, rqdx::deviceinfo::kSectorSize));
    char text[128];
    FormatBuffer(text, "%s ID:%-3s %-8s  Size: %6lu MB", channelName, drive_->GetLabel(), GetPhysDiskName(drive_), size);
    SetDescription(text);
    // Starting from the newest sample makes the first update wait for a later one.
    time_ = drive_->GetSample(0)[1];
}

void CPhysBar::UpdateValues() {
    if (drive_ == nullptr) return;
    const std::uint32_t* current = drive_->GetSample(0);
    const std::uint32_t* previous = drive_->GetSample(1);
    // The block size the device counted its blocks in, word 7 of its samples.
    blockBytes_ = previous[7];
    UpdateFromSamples(current, previous);
}

const char* CPhysBar::GetDriveName() { return GetPhysDiskName(drive_); }

void CLogBar::SetDataSource(void* object) {
    drive_ = static_cast<CLogDrive*>(object);
    if (drive_ == nullptr) return;
    const std::uint32_t sectorSize = le::get32(drive_->GetInfo(), rqdx::driveinfo::record::kSectorSize);
    blockBytes_ = sectorSize;
    // With bit 15 set, the low 15 bits are counted on from 255, so 0x8001 is shown as 256; other
    // numbers are shown as they are.
    const unsigned number = drive_->GetNumber() & 0x8000 ? (drive_->GetNumber() & 0x7FFFu) + 255 : drive_->GetNumber();
    char text[128];
    FormatBuffer(text, "Log. Drive: %-3u Name: %-8s  Size: %6lu MB", number, drive_->GetName(),
                 SizeInMb(drive_->GetCapacity(), sectorSize));
    SetDescription(text);
    time_ = drive_->GetSample(0)[1];
}

void CLogBar::UpdateValues() {
    if (drive_ != nullptr) UpdateFromSamples(drive_->GetSample(0), drive_->GetSample(1));
}

const char* CLogBar::GetDriveName() { return drive_ != nullptr ? drive_->GetName() : nullptr; }

void CHostBar::SetDataSource(void* object) {
    drive_ = static_cast<CHostDrive*>(object);
    if (drive_ == nullptr) return;
    // Host drive blocks are taken as 512 bytes whatever the disks below use, which is also why
    // 2048 sectors make one MB in the description.
    blockBytes_ = kHostBlockBytes;
    // The list entry's name field need not be terminated.
    le::getText(name_, sizeof name_, drive_->GetEntry(), rqdx::hostdrivelist::wide::kName,
                rqdx::hostdrivelist::kNameSize);
    char text[128];
    FormatBuffer(text, "Host Drive: %3u Name: %s  Size: %8lu MB", drive_->GetNumber(), name_,
                 drive_->GetSectors() / 2048);
    SetDescription(text);
    time_ = drive_->GetSample(0)[1];
}

void CHostBar::UpdateValues() {
    if (drive_ != nullptr) UpdateFromSamples(drive_->GetSample(0), drive_->GetSample(1));
}

// Points into this bar's own buffer, so the text changes with the next SetDataSource and ends with
// the bar.
const char* CHostBar::GetDriveName() { return name_; }

CSumDrvBar::CSumDrvBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
                       const windowStyle* schemes)
    : CDrvBar(r, look, colours, owner, schemes) {
    SetDescription("TOTAL");
}

// Adds the rates the other bars last computed and reads no samples itself, so those bars must be
// updated first or the total lags behind them. The sums are built in 64 bits and held to 32 only
// at the end.
void CSumDrvBar::UpdateValues() {
    std::uint64_t readKB = 0, writeKB = 0, readIO = 0, writeIO = 0;
    for (const CDrvBar* b : bars_) {
        readKB += static_cast<std::uint64_t>(b->GetReadValue());
        writeKB += static_cast<std::uint64_t>(b->GetWriteValue());
        readIO += b->GetIORead();
        writeIO += b->GetIOWrite();
    }
    ShowRates({Hold32(readKB), Hold32(writeKB), Hold32(readIO), Hold32(writeIO)});
}

// ---- cache bars ------------------------------------------------------------------------

namespace {

// Where each figure stands in the controller's sample.
struct CacheWords {
    int cacheOn, delayedWrite, bufferBlocks, maxBuffers, usedBuffers;
    int readRequests, readHits, writeRequests, writeHits;
    int dirtyBuffers;
    int replacements, flushWrites, cacheWrites;
};
// clang-format off
//                                  on  dw  blk max used  rdRq rdHt wrRq wrHt dirty repl flush cwr
constexpr CacheWords kDataSeparate = {3,  4,  6,  7,  10,   12,  14,  13,  15,  11,   18,  22,   21};
// Words 12 and 13 are hits here but requests in kDataSeparate, so reading a sample with the wrong
// table would mix up the two.
constexpr CacheWords kDataOlder    = {3,  4,  6,  7,  10,   47,  12,  48,  13,  11,   15,  17,   16};
constexpr CacheWords kParity       = {25, 26, 28, 29, 32,   34,  36,  35,  37,  33,   40,  44,   43};
// clang-format on

constexpr int kCurrent = 0, kPrevious = 1, kBase = 2;
constexpr std::uint32_t kBlockBytes = 512;
constexpr int kPercentColumnFromEnd = 5;
constexpr int kBarRightMargin = 30;

}  // namespace

CCacheBar::CCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
                     const windowStyle* schemes)
    : CStatBar(r, look, colours, owner, schemes) {
    MakeBars(kBarColumn, width - kBarRightMargin);
    // Both bars show percentages, so their maximum is fixed and no scale step applies.
    if (bar1_) bar1_->SetMax(100);
    if (bar2_) bar2_->SetMax(100);
}

void CCacheBar::SetDataSource(void* object) {
    controller_ = static_cast<CController*>(object);
    if (controller_ != nullptr) TakeSettings();
}

void CCacheBar::SetText(int index, const char* text) {
    if (index < 0 || index > 1) return;
    const char* t = text != nullptr ? text : "";
    // Copies at most kTextSize characters, so a text that long need not be terminated.
    texts_[index].assign(t, strnlen(t, kTextSize));
}

void CCacheBar::SetValue(std::uint32_t percent, int skipAverage) {
    if (bar1_) bar1_->SetValue(percent);
    // The caller skips the average for an interval that says nothing; the current bar still
    // changes.
    if (skipAverage) return;
    // Before the counter can wrap to 0 and become a zero divisor, the average starts afresh.
    if (averageCount_ == std::numeric_limits<std::uint32_t>::max()) averageCount_ = 0, averageSum_ = 0;
    ++averageCount_;
    // Each value weighs the same: 80 followed by 40 gives an average of 60.
    averageSum_ += percent;
    if (bar2_) bar2_->SetValue(static_cast<std::int64_t>(averageSum_ / averageCount_));
}

// Reads one little-endian 32-bit word, so word 12 stands at byte 48. Without a controller, or for
// a word outside the sample, the result is 0, which callers cannot tell from a real zero.
std::uint32_t CCacheBar::Word(int sample, int word) const {
    if (controller_ == nullptr || word < 0 || word >= cachesample::kWords) return 0;
    return le::get32(controller_->GetStatRecord(sample), 4 * static_cast<std::size_t>(word));
}

namespace {
const CacheWords& WordsOf(int cacheType, std::uint32_t layout) {
    // The parity cache has one table whatever the layout word says; only the data cache depends on
    // it.
    if (cacheType == 1) return kParity;
    return layout != 0 ? kDataSeparate : kDataOlder;
}
}  // namespace

void CCacheBar::TakeSettings() {
    const CacheWords& w = WordsOf(cacheType_, Word(kCurrent, cachesample::kLayout));
    cacheOn_ = static_cast<int>(Word(kCurrent, w.cacheOn));
    delayedWriteOn_ = static_cast<int>(Word(kCurrent, w.delayedWrite));
    // The buffer size is counted in 512-byte blocks: 32 blocks are 16384 bytes.
    bufferBytes_ = Hold32(std::uint64_t{Word(kCurrent, w.bufferBlocks)} * kBlockBytes);
    maxBuffers_ = Word(kCurrent, w.maxBuffers);
    usedBuffers_ = Word(kCurrent, w.usedBuffers);
    time_ = Word(kCurrent, cachesample::kElapsed);
}

void CCacheBar::PaintIt() {
    if (!IsShown()) return;
    PaintHold hold(*this);
    Clear(rect(0, 0, width, height));
    char line[96];
    // The first text is a format string, so it must take exactly one unsigned long, the count. The
    // second text is printed as it stands.
    FormatBuffer(line, texts_[0].c_str(), count_);
    PrintAttr(0, 0, line, colours_[0]);
    FormatBuffer(line, "%3d%%", GetValue());
    // Four characters starting five columns from the end leave the last column free.
    PrintAttr(width - kPercentColumnFromEnd, 0, line, colours_[0]);
    if (bar1_) bar1_->PaintIt();
    if (bar2_ && height >= 2) {
        PrintAttr(0, 1, texts_[1].c_str(), colours_[1]);
        FormatBuffer(line, "%3d%%", GetAvgValue());
        PrintAttr(width - kPercentColumnFromEnd, 1, line, colours_[1]);
        bar2_->PaintIt();
    }
}

CHitCacheBar::CHitCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner,
                           bool writes)
    : CCacheBar(r, look, colours, owner), writes_(writes) {
    SetText(0, writes ? "Write Hits: %9lu" : "Read  Hits: %9lu");
    SetText(1, writes ? "Write Hits: (average)" : "Read  Hits: (average)");
}

// Derives the hit rate from the difference between the last two samples and the totals from the
// difference to the base sample. The stamp is not compared, so a second call for the same sample
// would enter the average twice.
void CHitCacheBar::UpdateValues() {
    if (controller_ == nullptr) return;
    const CacheWords& w = WordsOf(cacheType_, Word(kCurrent, cachesample::kLayout));
    const int requestsWord = writes_ ? w.writeRequests : w.readRequests;
    const int hitsWord = writes_ ? w.writeHits : w.readHits;
    // Unsigned subtraction keeps the difference right when a counter has wrapped.
    const std::uint32_t requests = Word(kCurrent, requestsWord) - Word(kPrevious, requestsWord);
    const std::uint32_t hits = Word(kCurrent, hitsWord) - Word(kPrevious, hitsWord);
    // An interval without requests shows 0 but stays out of the average, which idle time would
    // otherwise pull down. With 200 requests and 150 hits, 75 is shown and averaged.
    if (requests == 0)
        SetValue(0, 1);
    else
        SetValue(Percentage(hits, requests), 0);
    // The data cache's totals stand one sample behind, the parity cache's do not.
    const int upTo = cacheType_ == 1 ? kCurrent : kPrevious;
    count_ = Word(upTo, hitsWord) - Word(kBase, hitsWord);
    replacements_ = Word(upTo, w.replacements) - Word(kBase, w.replacements);
    flushWrites_ = Word(upTo, w.flushWrites) - Word(kBase, w.flushWrites);
    cacheWrites_ = Word(upTo, w.cacheWrites) - Word(kBase, w.cacheWrites);
    TakeSettings();
    PaintIt();
}

CDirtyCacheBar::CDirtyCacheBar(const rect& r, const windowStyle* look, const std::uint8_t* colours, window* owner)
    : CCacheBar(r, look, colours, owner) {
    SetText(0, "Dirty Buffers: %6lu");
    SetText(1, "Dirty Hits: (average)");
}

// Shows a level, not a rate: the dirty share of the buffers in use in the current sample, so 50 of
// 200 gives 25. When no buffer is in use the result is 0, and unlike an idle interval of the hit
// bar it does count in the average.
void CDirtyCacheBar::UpdateValues() {
    if (controller_ == nullptr) return;
    const CacheWords& w = WordsOf(cacheType_, Word(kCurrent, cachesample::kLayout));
    const std::uint32_t dirty = Word(kCurrent, w.dirtyBuffers);
    SetValue(Percentage(dirty, Word(kCurrent, w.usedBuffers)), 0);
    count_ = dirty;
    // These totals run up to the current sample for either cache type, whereas the hit bar ends
    // the data cache's totals one sample earlier.
    replacements_ = Word(kCurrent, w.replacements) - Word(kBase, w.replacements);
    flushWrites_ = Word(kCurrent, w.flushWrites) - Word(kBase, w.flushWrites);
    cacheWrites_ = Word(kCurrent, w.cacheWrites) - Word(kBase, w.cacheWrites);
    TakeSettings();
    PaintIt();
}

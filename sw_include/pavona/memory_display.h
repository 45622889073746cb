// A display without a terminal: a grid of code-page-437 cells and a scripted
// keyboard. Widgets and screens are tested on it.
//
// Keys are scripted in bursts. The keys of one burst arrive at once: a
// non-blocking poll sees the next key of the current burst. Before each burst
// the keyboard is quiet for exactly one poll (the poll after it sees the
// burst), and a blocking read goes straight on to the next burst. When every
// burst is read, a blocking read is end of input.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <vector>

#include <pavona/display.h>

namespace pavona {

class MemoryDisplay : public Display {
public:
    struct PairDefinition {
        int pair, foreground, background;
        bool operator==(const PairDefinition&) const = default;
    };

    explicit MemoryDisplay(int columns = 80, int lines = 25);

    int Start() override;
    void Stop() override;
    point Size() const override;
    unsigned long SizeGeneration() const override { return generation_; }
    bool HasColours() const override { return colours_; }
    void DefinePair(int pair, int foreground, int background) override;
    void WriteCell(int x, int y, textCell cell, const CellLook& look) override;
    void MoveCursor(int x, int y) override;
    void ShowCursor(bool visible) override;
    void Flush() override;
    int ReadKey(bool wait) override;

    // A terminal without colours (from the next Start on).
    void SetHasColours(bool colours) { colours_ = colours; }
    // The terminal changes size: the overlap is kept, new cells are blank.
    // The next key read reports the change first, as a terminal does.
    void Resize(int columns, int lines);
    // A resize scripted among the bursts: it happens when the keyboard
    // reaches it, and is reported as Resize reports it.
    void PushResize(int columns, int lines);
    // One burst of keys that arrive at once.
    void PushBurst(std::initializer_list<int> keys);
    void PushBurst(const std::vector<int>& keys);
    // Every character its own burst, as typed one after another.
    void PushTyped(const char* text);
    std::size_t BurstsLeft() const { return bursts_.size() + (current_.empty() ? 0 : 1); }

    textCell CellAt(int x, int y) const;
    int PairAt(int x, int y) const;
    CellLook LookAt(int x, int y) const;
    // The characters of a run of cells of row y, as bytes.
    std::string Text(int x, int y, int count) const;
    std::string RowText(int y) const { return Text(0, y, columns_); }

    const std::vector<PairDefinition>& Pairs() const { return pairs_; }
    long CellWrites() const { return cellWrites_; }
    void ResetCellWrites() { cellWrites_ = 0; }
    long Flushes() const { return flushes_; }
    point Cursor() const { return point(cursorX_, cursorY_); }
    bool CursorVisible() const { return cursorVisible_; }
    bool Started() const { return started_; }
    int StartCount() const { return starts_; }

private:
    struct Slot {
        textCell cell{32, kDefaultAttr};
        CellLook look;
    };
    // A burst of keys, or a resize when columns is not negative.
    struct Burst {
        std::vector<int> keys;
        int columns = -1;
        int lines = -1;
    };
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x < columns_ && y < lines_; }

    int columns_;
    int lines_;
    unsigned long generation_ = 0;
    std::vector<Slot> grid_;
    std::vector<PairDefinition> pairs_;
    std::deque<Burst> bursts_;
    std::deque<int> current_;
    bool quietReported_ = false;
    bool resizePending_ = false;
    long cellWrites_ = 0;
    long flushes_ = 0;
    int cursorX_ = 0;
    int cursorY_ = 0;
    bool cursorVisible_ = true;
    bool started_ = false;
    int starts_ = 0;
    bool colours_ = true;
};

}  // namespace pavona

// A started screen for the widgets: keys are scripted one by one, the end of
// the script gives Escape (so that a modal loop that runs out of keys ends
// instead of leaving the test), and the cursor is recorded at every key read.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include <pavona/memory_display.h>
#include <pavona/screen.h>

#include "screen_fixture.h"

namespace widget_test {

inline int endOfInputCalls = 0;
inline void CountEndOfInput() { ++endOfInputCalls; }

// Where the cursor stood each time the program waited for a key.
class RecordingDisplay : public pavona::MemoryDisplay {
public:
    using MemoryDisplay::MemoryDisplay;
    int ReadKey(bool wait) override {
        if (wait) {
            waits.push_back({Cursor(), CursorVisible()});
            if (keepScreens || onWait) {
                std::string screen;
                for (int y = 0; y < Size().GetY(); ++y) screen += RowText(y) + "\n";
                if (onWait) onWait(screen);
                if (keepScreens) screens.push_back(std::move(screen));
            }
        }
        return MemoryDisplay::ReadKey(wait);
    }
    struct Wait {
        point cursor;
        bool visible;
    };
    std::vector<Wait> waits;
    // With keepScreens, the whole screen each time a key was awaited; onWait
    // sees it first (a test acts there as an operator would while a question shows).
    bool keepScreens = false;
    std::vector<std::string> screens;
    std::function<void(const std::string& screen)> onWait;
};

inline std::string Bytes(std::initializer_list<int> codes) {
    std::string s;
    for (int c : codes) s.push_back(static_cast<char>(c));
    return s;
}

inline std::string Repeat(int c, int n) { return std::string(static_cast<std::size_t>(n), static_cast<char>(c)); }

}  // namespace widget_test

class WidgetTest : public ScreenTest {
protected:
    void SetUp() override {
        StartRecording();
        widget_test::endOfInputCalls = 0;
        SetEndOfInputHandler(widget_test::CountEndOfInput);
    }
    void TearDown() override {
        SetEndOfInputHandler(nullptr);
        ScreenTest::TearDown();
    }
    void StartRecording(int columns = 80, int lines = 25) {
        if (ScreenIsStarted()) ScreenExit();
        auto d = std::make_unique<widget_test::RecordingDisplay>(columns, lines);
        recorder = d.get();
        display = std::move(d);
        pavona::SetDisplay(display.get());
        ScreenInit();
    }
    // Each key typed on its own, one after another.
    void Keys(const std::vector<int>& keys) {
        for (int k : keys) display->PushBurst({k});
    }
    std::string Row(int x, int y, int count) const { return display->Text(x, y, count); }
    std::uint8_t AttrAt(int x, int y) const { return display->CellAt(x, y).attr; }

    widget_test::RecordingDisplay* recorder = nullptr;
};

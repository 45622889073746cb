// A started screen on the in-memory display.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <pavona/memory_display.h>
#include <pavona/screen.h>

class ScreenTest : public ::testing::Test {
protected:
    void StartScreen(int columns = 80, int lines = 25) {
        if (ScreenIsStarted()) ScreenExit();
        display = std::make_unique<pavona::MemoryDisplay>(columns, lines);
        pavona::SetDisplay(display.get());
        ScreenInit();
    }
    void SetUp() override { StartScreen(); }
    void TearDown() override {
        ScreenExit();
        pavona::SetDisplay(nullptr);
    }

    std::unique_ptr<pavona::MemoryDisplay> display;
};

namespace screen_test {

// The cells of a text, all in one attribute.
inline std::vector<textCell> Cells(const std::string& text, std::uint8_t attr) {
    std::vector<textCell> v;
    for (char c : text) v.push_back({static_cast<std::uint8_t>(c), attr});
    return v;
}

// An end-of-input handler that counts its calls and returns.
inline int endOfInputCalls = 0;
inline void CountEndOfInput() { ++endOfInputCalls; }

}  // namespace screen_test

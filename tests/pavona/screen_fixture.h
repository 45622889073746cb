// A started screen on the in-memory display.
#pragma once

#include <gtest/gtest.h>

#include <memory>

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

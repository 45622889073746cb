// The console's widgets on the in-memory screen: an 80x25 screen in colour
// with the background window every console widget hangs from, and the check
// that no widget outlives its test.
#pragma once

#include <memory>

#include <pavona/msgbox.h>

#include "colors.h"
#include "console_globals.h"
#include "my_menu.h"
#include "widget_fixture.h"

class ConsoleScreenTest : public WidgetTest {
protected:
    static constexpr windowStyle kBackLook = {0, 0x00, 0x78, 0x78, 176};

    void SetUp() override {
        WidgetTest::SetUp();
        SW_Version = 0;
        Width = 80;
        Height = 25;
        back = std::make_unique<window>(rect(0, 0, 80, 25), &kBackLook);
        ASSERT_EQ(back->Show(), 1);
        BackgWindow = back.get();
    }
    void TearDown() override {
        MsgBoxClose();
        BusyBoxOpen = 0;
        BackgWindow = nullptr;
        back.reset();
        SW_Version = 0;
        EXPECT_EQ(Windows, 0) << "a widget outlived its test";
        WidgetTest::TearDown();
    }

    std::unique_ptr<window> back;
};

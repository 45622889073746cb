// A menu whose items carry an int tag each and can be disabled (shown in the
// disabled colour, not selectable) or hidden (no row at all). The caller
// addresses items by tag.
#pragma once

#include <vector>

#include <pavona/menu.h>

class tagMenu : public menu {
public:
    tagMenu(const point& pos, const menuStyle* style, window* parent);
    ~tagMenu() override;

    std::uint8_t ItemAttr(int index) const override;
    int IsSelectable(int index) const override;
    int IsVisible(int index) const override;

    // tags holds one tag per text; it is the caller's and must outlive the
    // menu. Every item starts enabled and visible.
    int SetItems(const char* const* texts, const int* tags, const char* title, const char* footer);
    // The first item with the tag: among the selectable ones, or among all
    // when all is 1; -1 when none.
    int FindTag(int tag, int all) const;

    int Show() { return ShowAt(current); }
    int ShowTag(int tag) { return ShowAt(FindTag(tag, 0)); }
    // As the menu's, with a chosen item given as its tag.
    int HandleKey(int key);
    int Run(int tag);

    int IsEnabled(int tag) const;
    void Disable(int tag);
    void Enable(int tag);
    void HideItem(int tag);
    void ShowItem(int tag);

private:
    int TagOf(int result) const;
    // The window follows the number of visible items.
    void ResizeForItems(int rows);

    std::uint8_t disabledAttr;
    const int* tags = nullptr;
    std::vector<int> enabled;
    std::vector<int> visible;
};

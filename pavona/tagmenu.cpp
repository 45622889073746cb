/*
 * Addresses menu items by caller-given tags and lets them be disabled or hidden one by one. The
 * arrays tags, enabled and visible run parallel to the items; FindTag turns a tag into an index on
 * the way in, and TagOf turns an index into a tag on the way out. SetItems has to succeed before
 * the other calls can find an item.
 */
#include <pavona/tagmenu.h>

#include <new>

tagMenu::tagMenu(const point& pos, const menuStyle* s, window* parentWindow)
    : menu(pos, s, parentWindow), disabledAttr(s->disabledAttr) {}

tagMenu::~tagMenu() = default;

int tagMenu::SetItems(const char* const* texts, const int* tagList, const char* titleText, const char* footerText) {
    enabled.clear();
    visible.clear();
    tags = nullptr;
    if (!menu::SetItems(texts, titleText, footerText)) return 0;
    try {
        enabled.assign(items.size(), 1);
        visible.assign(items.size(), 1);
    } catch (const std::bad_alloc&) {
        enabled.clear();
        visible.clear();
        return 0;
    }
    // Set last: after a failure there are no tags, so FindTag finds nothing. The array needs an
    // entry for each item, separators included.
    tags = tagList;
    return 1;
}

// With all set to 1 disabled items are found too, which Enable and ShowItem need. Of equal tags
// the first match counts.
int tagMenu::FindTag(int tag, int all) const {
    if (!tags) return -1;
    for (int i = 0; i < GetCount(); ++i)
        if (tags[i] == tag && (all == 1 || IsSelectable(i))) return i;
    return -1;
}

std::uint8_t tagMenu::ItemAttr(int index) const {
    if (index >= 0 && index < static_cast<int>(enabled.size()) && !enabled[static_cast<std::size_t>(index)])
        return disabledAttr;
    return menu::ItemAttr(index);
}

int tagMenu::IsSelectable(int index) const {
    if (index < 0 || index >= static_cast<int>(enabled.size())) return 0;
    return enabled[static_cast<std::size_t>(index)] == 1 && menu::IsSelectable(index) ? 1 : 0;
}

int tagMenu::IsVisible(int index) const {
    if (index < 0 || index >= static_cast<int>(visible.size())) return 0;
    return visible[static_cast<std::size_t>(index)] == 1 ? 1 : 0;
}

// With tags {10, 20, 30} result 1 becomes 20. Negative results are not an index and pass
// unchanged.
int tagMenu::TagOf(int result) const {
    if (result < 0 || !tags || result >= GetCount()) return result;
    return tags[result];
}

int tagMenu::HandleKey(int key) { return TagOf(menu::HandleKey(key)); }

int tagMenu::Run(int tag) { return TagOf(menu::Run(FindTag(tag, 0))); }

int tagMenu::IsEnabled(int tag) const { return FindTag(tag, 0) >= 0 ? 1 : 0; }

void tagMenu::Disable(int tag) {
    const int i = FindTag(tag, 0);
    if (i < 0 || IsSeparator(i)) return;
    enabled[static_cast<std::size_t>(i)] = 0;
    dirty = 1;
    // The current item may be the one just disabled.
    Select(current, 1);
}

void tagMenu::Enable(int tag) {
    const int i = FindTag(tag, 1);
    if (i < 0 || IsSeparator(i)) return;
    enabled[static_cast<std::size_t>(i)] = 1;
    dirty = 1;
}

void tagMenu::HideItem(int tag) {
    const int i = FindTag(tag, 1);
    // Hiding a hidden item again would take a second row from the window.
    if (i < 0 || IsSeparator(i) || !IsVisible(i)) return;
    visible[static_cast<std::size_t>(i)] = 0;
    enabled[static_cast<std::size_t>(i)] = 0;
    dirty = 1;
    ResizeForItems(-1);
    Select(current, 1);
}

void tagMenu::ShowItem(int tag) {
    const int i = FindTag(tag, 1);
    if (i < 0 || IsSeparator(i) || IsVisible(i)) return;
    visible[static_cast<std::size_t>(i)] = 1;
    // An item that was disabled before it was hidden comes back enabled.
    enabled[static_cast<std::size_t>(i)] = 1;
    dirty = 1;
    ResizeForItems(1);
}

void tagMenu::ResizeForItems(int rows) {
    if (!wnd) return;
    wnd->ResizeBy(0, rows);
    // The resize keeps the old cells top-left aligned, which would leave an
    // item row where the bottom frame now belongs: the whole menu is drawn
    // afresh at the next paint.
    if (wnd->GetCells()) wnd->ClearWithFrame();
}

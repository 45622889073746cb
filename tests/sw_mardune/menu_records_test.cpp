/*
 * Checks the static tables that describe the console's menus, lists, input fields and progress
 * window, without opening any of them. One test compares the names in DefinitionRecords with a
 * fixed order, and another walks the same table and applies the rules of each record's kind
 * through the pointer that belongs to that kind. Helpers shared by the kinds check text lengths
 * and entry lists. A further test pins single values in chosen records, and compile-time
 * assertions keep a group of records writable.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include "colors.h"
#include "menu_records.h"

namespace {

// The pieces join into one string that is later split at blanks, so each piece but the last must
// end with a blank; without it two names would merge into one.
const char kRecordOrder[] =
    "MenuMainExpert MenuMain MenuSelNode MenuSelNodeAdmin MenuSelUpdateFile MenuConfContr MenuViewBBUInfo "
    "MenuPeriodicHotFixTest MenuRemoveEnclCfg MenuPeriodicTasks MenuPeriodicVerifyDays MenuPVError MenuSelHour "
    "MenuContrSettings MenuContrSettingsATA MenuContrSettingsWithDomainValidation MenuAdvContrSettings MenuOnOff "
    "MenuOnOffAuto MenuEnDis MenuBiosWarn MenuBios MenuDPMEM MenuBiosDrives MenuMemTest MenuSCSIProt MenuSelId "
    "MenuSelDriveNo MenuSyRateN MenuSyRateUorW MenuSyRateUW MenuSyRateU2W MenuSyRateU3W MenuForceU160 "
    "MenuAutoClassic MenuSelDisk MenuSelDiskATA MenuTrgtID MenuTrgtID_ATA MenuExpand MenuViewDisk MenuFCInfo MenuConfDisk MenuInitDisk "
    "MenuInitDiskATA MenuAdvDisk MenuInitDiskFC MenuSelDrive MenuSelDriveDisk MenuHDriveType MenuConfHDrive "
    "MenuConfHDriveExpert MenuDriveName MenuDriveSize MenuADriveSize MenuPathName MenuRescanBus MenuRescanID "
    "MenuConfADrive MenuConfADriveAdmin MenuADriveType MenuExpandRAIDType MenuBuildType MenuStripingSize "
    "MenuConfLDrive MenuLDriveType MenuHotFixType MenuSafteSlots MenuSafteDisks MenuSafteMisc MenuFaultbus "
    "MenuFbConfig MenuFbStates MenuLedTest MenuSelEnclosure MenuEnclosureVendor MenuEnclosureName "
    "MenuClusterChn MenuClusterType MenuPartitionDrive MenuViewPartitions MenuPartitionType MenuPartitionSize "
    "MenuViewInformation MenuStatistics MenuViewDiskInfo MenuRepairAdr hsEvtTemplate MenuFixHostSize "
    "MenuAdvCache ProgressWin1 MenuAutoHotPlug MenuAutoHotPlugMethod";

// Text fields shown in a widget must stay below the widgets' 256-byte buffers.
void ExpectShortText(const char* text, const std::string& where) {
    // A null pointer means that the record has no such text, which is allowed. The limit of 255
    // characters leaves one byte for the terminator.
    if (text != nullptr) {
        EXPECT_LT(std::strlen(text), 256u) << where;
    }
}

// The entry list: an end within the record, separators tagged -1, every "&"
// followed by its letter.
int CheckEntries(const MenuEntryDef (&entries)[kRecordEntries], const std::string& name) {
    const int n = CountEntries(entries);
    EXPECT_LT(n, kRecordEntries) << name << ": no end";
    // entries[n] may be read just when n lies inside the array. A list without an end would
    // otherwise make this check read past the record.
    if (n < kRecordEntries) {
        EXPECT_EQ(entries[n].tag, -1) << name << ": end tag";
    }
    for (int i = 0; i < n; ++i) {
        const char* text = entries[i].text;
        ExpectShortText(text, name);
        // The end entry carries -1 as well, so the tag alone cannot tell a separator from the end
        // of the list.
        if (IsSeparator(entries[i])) {
            EXPECT_EQ(entries[i].tag, -1) << name << " entry " << i;
        }
        const char* amp = std::strchr(text, '&');
        if (amp != nullptr) {
            EXPECT_NE(amp[1], '\0') << name << " entry " << i;
        }
    }
    return n;
}

}  // namespace

TEST(DefinitionRecords, AllInTheirOrder) {
    std::istringstream in(kRecordOrder);
    std::vector<std::string> names;
    for (std::string n; in >> n;) names.push_back(n);
    // This must stop the test on a mismatch, because the loop below indexes names with the table's
    // count.
    ASSERT_EQ(names.size(), static_cast<std::size_t>(kDefinitionRecordCount));
    for (int i = 0; i < kDefinitionRecordCount; ++i) {
        EXPECT_EQ(DefinitionRecords[i].name, names[static_cast<std::size_t>(i)]) << i;
    }
}

// Each case checks what its own kind needs and copies the position and the colour set into x, y
// and set, which are then checked once for all kinds after the switch. A failed ASSERT leaves the
// whole test, so later records are not looked at in that run.
TEST(DefinitionRecords, EveryRecordIsWellFormed) {
    for (const DefinitionRecordRef& r : DefinitionRecords) {
        const std::string name = r.name;
        int x = 0, y = 0, set = 0;
        switch (r.kind) {
        case RecordKind::TagMenu: {
            ASSERT_NE(r.tagMenu, nullptr) << name;
            const TagMenuDef& m = *r.tagMenu;
            x = m.x, y = m.y, set = m.colorSet;
            ExpectShortText(m.title, name);
            ExpectShortText(m.footer, name);
            const int n = CheckEntries(m.entries, name);
            EXPECT_GT(n, 0) << name;
            // The result of a choice is its tag: no two choices share one.
            std::set<int> tags;
            for (int i = 0; i < n; ++i) {
                // Separators share the tag -1, so they have to stay out of the set of unique tags.
                if (IsSeparator(m.entries[i])) continue;
                EXPECT_GE(m.entries[i].tag, 0) << name << " entry " << i;
                // insert reports false in second when the tag is already there, which is how a
                // duplicate shows up.
                EXPECT_TRUE(tags.insert(m.entries[i].tag).second) << name << " tag " << m.entries[i].tag;
            }
            break;
        }
        case RecordKind::CombiMenu: {
            ASSERT_NE(r.combiMenu, nullptr) << name;
            const CombiMenuDef& m = *r.combiMenu;
            x = m.x, y = m.y, set = m.colorSet;
            const int n = CheckEntries(m.entries, name);
            // The entries are the fixed ones followed by the templates. MenuContrSettings, for
            // example, has 13 fixed entries and a group of 2, so n is 15 and the group just fits
            // into n - nFixed.
            EXPECT_GE(n, m.nFixed) << name;
            EXPECT_LE(m.groupSize, n - m.nFixed) << name;
            EXPECT_GT(m.width, 0) << name;
            for (int i = 0; i < n; ++i) {
                // One character is taken off, the size of an "&", which is not painted: at width
                // 49 a text of 50 characters still passes. The cast comes before the subtraction
                // because an unsigned length of 0 would wrap to a huge number.
                EXPECT_LE(static_cast<int>(std::strlen(m.entries[i].text)) - 1, m.width) << name << " entry " << i;
            }
            break;
        }
        case RecordKind::RollMenu: {
            ASSERT_NE(r.rollMenu, nullptr) << name;
            const RollMenuDef& m = *r.rollMenu;
            x = m.x, y = m.y, set = m.colorSet;
            const int n = CountFormats(m);
            EXPECT_GT(n, 0) << name;
            // A count below kRecordEntries shows that the list of formats ends inside its array.
            EXPECT_LT(n, kRecordEntries) << name;
            EXPECT_TRUE(m.headlineCount == 0 || m.headlineCount == 1) << name;
            EXPECT_GT(m.width, 0) << name;
            // Either -1 or a positive number of lines is accepted; 0 and other negative values are
            // not.
            EXPECT_TRUE(m.maxLines == -1 || m.maxLines > 0) << name;
            for (int i = 0; i < n; ++i) ExpectShortText(m.formats[i], name);
            ExpectShortText(m.headline, name);
            break;
        }
        case RecordKind::Input:
            ASSERT_NE(r.input, nullptr) << name;
            x = r.input->x, y = r.input->y, set = r.input->colorSet;
            ASSERT_NE(r.input->prompt, nullptr) << name;
            EXPECT_GT(r.input->maxLen, 0) << name;
            break;
        case RecordKind::Progress:
            ASSERT_NE(r.progress, nullptr) << name;
            x = r.progress->x, y = r.progress->y, set = r.progress->colorSet;
            EXPECT_GT(r.progress->width, 0) << name;
            break;
        }
        // This covers the top-left corner on the 80 x 25 screen, not the extent of the widget. A
        // colour set is an index, so kColorSetCount itself is already out of range.
        EXPECT_TRUE(x >= 0 && x < 80 && y >= 0 && y < 25) << name;
        EXPECT_TRUE(set >= 0 && set < kColorSetCount) << name;
    }
}

TEST(DefinitionRecords, ContentsTheScreensCountOn) {
    EXPECT_EQ(CountEntries(MenuAdvCache.entries), 19);
    // The tags equal the entry positions, 0 to 18, so inserting or moving an entry without
    // renumbering fails here.
    for (int i = 0; i < 19; ++i) EXPECT_EQ(MenuAdvCache.entries[i].tag, i);

    EXPECT_EQ(CountFormats(MenuSelHour), 24);
    // The set holds strings rather than pointers, so two hours with the same text would count once
    // and bring the size below 24.
    std::set<std::string> hours(MenuSelHour.formats, MenuSelHour.formats + 24);
    EXPECT_EQ(hours.size(), 24u);
    // The index is the hour of the day: 0 is 12 am and 13 is 01 pm.
    EXPECT_STREQ(MenuSelHour.formats[0], " 12 am ");
    EXPECT_STREQ(MenuSelHour.formats[13], " 01 pm ");
    EXPECT_STREQ(MenuSelHour.formats[23], " 11 pm ");

    // Thirteen fixed entries, then two, none and four channel templates.
    const struct {
        const CombiMenuDef* record;
        int width, templates;
    } settings[] = {
        {&MenuContrSettings, 49, 2}, {&MenuContrSettingsATA, 43, 0}, {&MenuContrSettingsWithDomainValidation, 49, 4}};
    for (const auto& s : settings) {
        EXPECT_EQ(s.record->nFixed, 13);
        EXPECT_EQ(s.record->width, s.width);
        EXPECT_EQ(s.record->groupSize, s.templates);
        EXPECT_EQ(CountEntries(s.record->entries), 13 + s.templates);
        for (int i = 0; i < 13; ++i) EXPECT_EQ(s.record->entries[i].tag, i);
    }

    EXPECT_EQ(ProgressWin1.x, 15);
    EXPECT_EQ(ProgressWin1.y, 8);
    EXPECT_EQ(ProgressWin1.colorSet, 0);
    EXPECT_EQ(ProgressWin1.width, 50);
    EXPECT_STREQ(ProgressWin1.title, " Progress Information ");
    EXPECT_STREQ(ProgressWin1.footer, " Press ESC to quit ");

    // The main menus' separator carries its label.
    EXPECT_TRUE(IsSeparator(MenuMain.entries[2]));
    // The first character of a separator's text marks it as one; the label starts after it.
    EXPECT_STREQ(MenuMain.entries[2].text + 1, " Monitor ");
    EXPECT_TRUE(IsSeparator(MenuMainExpert.entries[6]));
    EXPECT_EQ(CountEntries(MenuStatistics.entries), 7);
    // Both bytes lie below the printable ASCII range, so they are compared as numbers.
    EXPECT_EQ(static_cast<unsigned char>(hsEvtTemplate.footer[0]), 24u);
    EXPECT_EQ(static_cast<unsigned char>(hsEvtTemplate.footer[1]), 25u);
}

// Records that screens write into at run time are not read-only data.
static_assert(!std::is_const_v<decltype(MenuStatistics)>);
// decltype of a name gives its declared type, so adding const to one of these records stops the
// build. Writing into an object declared const would be undefined behaviour at run time.
static_assert(!std::is_const_v<decltype(hsEvtTemplate)>);
static_assert(!std::is_const_v<decltype(MenuViewInformation)>);
static_assert(!std::is_const_v<decltype(MenuInitDisk)>);
static_assert(!std::is_const_v<decltype(MenuDriveName)>);
static_assert(!std::is_const_v<decltype(MenuDriveSize)>);
static_assert(!std::is_const_v<decltype(MenuADriveSize)>);
static_assert(!std::is_const_v<decltype(MenuPathName)>);
static_assert(!std::is_const_v<decltype(MenuRescanID)>);
static_assert(!std::is_const_v<decltype(MenuSelDriveNo)>);
static_assert(!std::is_const_v<decltype(MenuEnclosureVendor)>);
static_assert(!std::is_const_v<decltype(MenuEnclosureName)>);
static_assert(!std::is_const_v<decltype(MenuPartitionSize)>);

/*
 * Holds two identification records and turns five of them into the text of the version dialog.
 * Each accessor returns a pointer to constant bytes and stores their count if asked.
 * GetVersionDialogText collects the records through a table of such accessors, has
 * GetComponentVersionText format one line from each, and keeps the joined result for later calls.
 */
#include "component_ids.h"

#include <common/component_id.h>
#include <krxlib/krxident.h>
#include <pavona/format.h>
#include <pavona/version.h>
#include <vemorlib/vemorident.h>

#include <cstring>
#include <string>

namespace {

// The attribute makes the compiler emit the record even where nothing refers to it.
[[gnu::used]] constexpr auto kConsoleRecord = componentid::make(
    componentid::kKindProgram, {2, 16, 6, 255}, {2, 10, 2004}, "RAID Configuration Console");
[[gnu::used]] constexpr auto kTaskelRecord =
    componentid::make(componentid::kKindLibrary, {1, 0, 0, 0}, {8, 2, 2002}, "Taskel Library");

}  // namespace

const std::uint8_t* ConsoleIdentification(std::size_t* size) {
    if (size != nullptr) *size = kConsoleRecord.size();
    return kConsoleRecord.data();
}

const std::uint8_t* TaskelIdentification(std::size_t* size) {
    if (size != nullptr) *size = kTaskelRecord.size();
    return kTaskelRecord.data();
}

char* GetComponentVersionText(const std::uint8_t* record, std::size_t size, char* buf, std::size_t capacity) {
    std::string title;
    int major = 0, minor = 0, sub = 0, fourth = 0;
    if (record != nullptr && size > componentid::kTitle) {
        const char* text = reinterpret_cast<const char*>(record + componentid::kTitle);
        // The bounded length keeps the read inside the record when the title has no terminating
        // zero.
        title.assign(text, strnlen(text, size - componentid::kTitle));
        major = record[componentid::kMajor];
        minor = record[componentid::kMinor];
        sub = record[componentid::kSubVersion];
        fourth = record[componentid::kFourth];
    }
    FormatBuffer(buf, capacity, "%-50s: %d.%02d.%02d.%02d", title, major, minor, sub, fourth);
    return buf;
}

const char* GetVersionDialogText() {
    // Five lines of at most 95 characters, four newlines and the final zero make exactly 480
    // bytes.
    static char text[5 * 96];
    // A non-empty first byte marks the text as composed.
    if (text[0] != '\0') return text;
    using Source = const std::uint8_t* (*)(std::size_t*);
    const Source sources[] = {ConsoleIdentification, VemorIdentification, krxIdentification,
                              TaskelIdentification, pavonaIdentification};
    char lines[5][96];
    for (int i = 0; i < 5; ++i) {
        std::size_t size = 0;
        const std::uint8_t* record = sources[i](&size);
        GetComponentVersionText(record, size, lines[i], sizeof lines[i]);
    }
    FormatBuffer(text, "%s\n%s\n%s\n%s\n%s", lines[0], lines[1], lines[2], lines[3], lines[4]);
    return text;
}

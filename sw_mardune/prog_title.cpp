/*
 * Builds the title and version strings of the console and converts between numbers and decimal
 * text. The title functions go through GetProgName, which fetches the edition's title anew on each
 * call into one static buffer, so a pointer kept from an earlier call sees the newer text.
 */
#include "prog_title.h"

#include <climits>

#include <pavona/format.h>
#include <vemorlib/edition.h>

char* my_strupr(char* text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != '\0'; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

const char* GetProgName() {
    static char name[EditionLayout::kTitleSize + 1];
    const char* title = CEdition::Instance().GetField(CEdition::kFieldTitle);
    FormatBuffer(name, "%s", title != nullptr ? title : "");
    return name;
}

char* GetProgTitle(char* buf, std::size_t capacity) {
    FormatBuffer(buf, capacity, "%s", GetProgName());
    return buf;
}

char* GetVersionTitle(char* buf, std::size_t capacity) {
    FormatBuffer(buf, capacity, "v%d.%02d.%d - %s", kVersionMajor, kVersionMinor, kVersionSub, kBuildDate);
    return buf;
}

char* GetVerboseVersionTitle(char* buf, std::size_t capacity) { return GetVersionTitle(buf, capacity); }

char* GetVerboseProgTitle(char* buf, std::size_t capacity) {
    char version[64];
    GetVerboseVersionTitle(version);
    FormatBuffer(buf, capacity, "%s -- %s", GetProgName(), version);
    return buf;
}

char* MyLtoa(unsigned value, char* buf) {
    char reversed[16];
    int n = 0;
    do {
        // Digits come out lowest first: 120 is gathered as 0, 2, 1 and then copied backwards. The
        // do loop runs once even for 0, which gives "0".
        reversed[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    for (int i = 0; i < n; ++i) buf[i] = reversed[n - 1 - i];
    buf[n] = '\0';
    return buf;
}

long MyAtol(const char* text) {
    if (text == nullptr || *text == '\0') return -1;
    long value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p < '0' || *p > '9') return -1;
        const int digit = *p - '0';
        // Tested before the multiplication, because signed overflow is undefined: value * 10 +
        // digit fits just when value is at most (LONG_MAX - digit) / 10.
        if (value > (LONG_MAX - digit) / 10) return -1;
        value = value * 10 + digit;
    }
    return value;
}

/*
 * Implements a string that owns one zero-terminated heap block and keeps its length beside it.
 * Constructors fill the block through Build, trimming and comment stripping shorten it in place
 * through Cut, and the padding methods assemble new strings with +=. A null block stands for the
 * empty string, left by a move or a failed allocation, so a length above zero implies a real
 * block. Text() hides the null case from readers.
 */
#include <vemorlib/vemor_memory.h>
#include <vemorlib/vemor_string.h>

#include <cstdio>
#include <cstring>
#include <utility>

namespace {

bool IsWhite(char c) { return c == ' ' || (c >= 9 && c <= 13); }

char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// Characters of text before its terminator, but no more than limit.
int BoundedLength(const char* text, int limit) {
    // The limit is tested before the character is read, so text needs no terminator within its
    // first limit characters.
    int n = 0;
    while (n < limit && text[n] != '\0') ++n;
    return n;
}

char g_empty[1] = {'\0'};

}  // namespace

// Copies n characters from text, or repeats fill n times when text is null. A negative n counts as
// zero.
bool CVemorString::Build(const char* text, int n, char fill) {
    if (n < 0) n = 0;
    auto* block = static_cast<char*>(VemorAllocate(static_cast<std::size_t>(n) + 1));
    // The old block goes even when the new allocation failed, so failure leaves an empty string.
    VemorFree(text_);
    text_ = block;
    length_ = 0;
    if (!block) return false;
    if (text)
        std::memcpy(block, text, static_cast<std::size_t>(n));
    else
        std::memset(block, fill, static_cast<std::size_t>(n));
    block[n] = '\0';
    length_ = n;
    return true;
}

CVemorString::CVemorString(char c, int n) { Build(nullptr, n, c); }

CVemorString::CVemorString(const char* text) {
    Build(text ? text : "", text ? static_cast<int>(std::strlen(text)) : 0, ' ');
}

CVemorString::CVemorString(const char* text, int n) {
    if (!text) text = "";
    Build(text, BoundedLength(text, n < 0 ? 0 : n), ' ');
}

CVemorString::CVemorString(const CVemorString& other) { Build(other.Text(), other.length_, ' '); }

CVemorString::CVemorString(CVemorString&& other) noexcept
    : length_(std::exchange(other.length_, 0)), text_(std::exchange(other.text_, nullptr)) {}

CVemorString::~CVemorString() { VemorFree(text_); }

CVemorString& CVemorString::operator=(const CVemorString& other) {
    if (this != &other) {
        // If the copy runs out of memory it is empty, and this string then becomes empty too,
        // unlike +=, which keeps its text.
        CVemorString copy(other);
        *this = std::move(copy);
    }
    return *this;
}

CVemorString& CVemorString::operator=(CVemorString&& other) noexcept {
    if (this != &other) {
        VemorFree(text_);
        length_ = std::exchange(other.length_, 0);
        text_ = std::exchange(other.text_, nullptr);
    }
    return *this;
}

CVemorString& CVemorString::operator+=(const CVemorString& other) {
    const int total = length_ + other.length_;
    auto* block = static_cast<char*>(VemorAllocate(static_cast<std::size_t>(total) + 1));
    if (!block) return *this;  // out of memory: the text stays as it was
    // Both sources are read before the old block is freed, so appending a string to itself works.
    std::memcpy(block, Text(), static_cast<std::size_t>(length_));
    std::memcpy(block + length_, other.Text(), static_cast<std::size_t>(other.length_));
    block[total] = '\0';
    VemorFree(text_);
    text_ = block;
    length_ = total;
    return *this;
}

char* CVemorString::At(int i) {
    // An index equal to the length is accepted and reaches the terminator.
    if (i < 0 || i > length_) return nullptr;
    return text_ ? text_ + i : g_empty;
}

const char* CVemorString::At(int i) const { return const_cast<CVemorString*>(this)->At(i); }

const char* CVemorString::Text() const { return text_ ? text_ : ""; }

int CVemorString::Find(char c) const {
    for (int i = 0; i < length_; ++i)
        if (text_[i] == c) return i;
    return -1;
}

// Removes n characters from position at, in place.
void CVemorString::Cut(int at, int n) {
    if (n <= 0) return;
    // The extra byte carries the terminator along. Cutting 2 at 1 from "abcdef" moves 4 bytes,
    // "def" and its zero, giving "adef".
    std::memmove(text_ + at, text_ + at + n, static_cast<std::size_t>(length_ - at - n) + 1);
    length_ -= n;
}

void CVemorString::TrimLeft() {
    int n = 0;
    while (n < length_ && IsWhite(text_[n])) ++n;
    Cut(0, n);
}

void CVemorString::TrimRight() {
    int n = length_;
    while (n > 0 && IsWhite(text_[n - 1])) --n;
    Cut(n, length_ - n);
}

void CVemorString::StripComment() {
    for (int i = 0; i + 1 < length_; ++i)
        if (text_[i] == '/' && text_[i + 1] == '/') {
            Cut(i, length_ - i);
            return;
        }
}

// Without pad, a width beyond the length returns the whole text; with pad, spaces fill the right
// side.
CVemorString CVemorString::Left(int n, bool pad) const {
    if (n < 0) n = 0;
    if (n <= length_) return CVemorString(Text(), n);
    CVemorString result(*this);
    if (pad) result += CVemorString(' ', n - length_);
    return result;
}

// Keeps the last n characters; padding goes on the left, which right-aligns the text.
CVemorString CVemorString::Right(int n, bool pad) const {
    if (n < 0) n = 0;
    if (n <= length_) return CVemorString(Text() + (length_ - n), n);
    if (!pad) return *this;
    CVemorString result(' ', n - length_);
    result += *this;
    return result;
}

CVemorString CVemorString::Center(int width) const {
    if (width <= length_) return *this;
    // An odd leftover space goes to the right: 4 characters in width 7 get 3 / 2 = 1 space before,
    // and Left adds 2 after.
    CVemorString result(' ', (width - length_) / 2);
    result += *this;
    return result.Left(width, true);
}

// Length decides first, so "b" sorts before "aa"; characters matter only between equal lengths.
int CVemorString::CompareWith(const CVemorString& other, bool foldCase) const {
    if (length_ != other.length_) return length_ > other.length_ ? 1 : -1;
    for (int i = 0; i < length_; ++i) {
        // As signed values, bytes from 0x80 up sort before ASCII characters.
        const auto a = static_cast<signed char>(foldCase ? Upper(text_[i]) : text_[i]);
        const auto b = static_cast<signed char>(foldCase ? Upper(other.text_[i]) : other.text_[i]);
        if (a != b) return a > b ? 1 : -1;
    }
    return 0;
}

int CVemorString::Compare(const CVemorString& other) const { return CompareWith(other, false); }

int CVemorString::CompareNoCase(const CVemorString& other) const { return CompareWith(other, true); }

// Compares with the decimal text of value, not numerically: "007" against 7 gives 1 because it is
// longer.
int CVemorString::CompareNumber(int value) const {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", value);
    return Compare(CVemorString(digits));
}

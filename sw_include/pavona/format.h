// The window library's own formatted output: a small printf-like engine over
// a character sink, and integer-to-text helpers.
//
// The arguments are type-safe: each one becomes a tagged value, so its own
// type decides what is fetched and no length letter in the format can make
// the engine read more or fewer bytes than were passed. Length letters are
// accepted and skipped. An argument of the wrong kind for its conversion, or
// a missing one, prints "?". The buffer forms know the buffer's capacity and
// cut the text there; the result is always terminated.
//
// Directives: "%" [-] [0] [width] [.precision] [l | L | ll | I64] conversion,
// where width and precision are digits and "*" (the next argument); the
// precision cuts "s" only. Conversions: c d u o x X s; e f g print "?" (their
// argument is consumed); any other character prints itself.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

struct FormatArg {
    enum class Kind : std::uint8_t { None, Signed, Unsigned, Float, Text };
    Kind kind = Kind::None;
    bool wide = false;  // from a 64-bit type
    std::int64_t i = 0;
    std::uint64_t u = 0;
    double f = 0;
    const char* s = nullptr;
    std::size_t length = std::string_view::npos;  // npos: up to the NUL
};

using FormatArgs = std::span<const FormatArg>;

template <class T>
constexpr FormatArg MakeFormatArg(const T& value) {
    using U = std::remove_cv_t<T>;
    FormatArg a;
    if constexpr (std::is_enum_v<U>) {
        return MakeFormatArg(static_cast<std::underlying_type_t<U>>(value));
    } else if constexpr (std::is_same_v<U, bool>) {
        a.kind = FormatArg::Kind::Signed;
        a.i = value ? 1 : 0;
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        a.kind = FormatArg::Kind::Signed;
        a.wide = sizeof(U) > 4;
        a.i = value;
    } else if constexpr (std::is_integral_v<U>) {
        a.kind = FormatArg::Kind::Unsigned;
        a.wide = sizeof(U) > 4;
        a.u = value;
    } else if constexpr (std::is_floating_point_v<U>) {
        a.kind = FormatArg::Kind::Float;
        a.f = static_cast<double>(value);
    } else if constexpr (std::is_same_v<U, std::nullptr_t>) {
        a.kind = FormatArg::Kind::Text;
    } else if constexpr (std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        a.kind = FormatArg::Kind::Text;
        a.s = value.data();
        a.length = value.size();
    } else if constexpr (std::is_pointer_v<U> || std::is_array_v<U>) {
        using C = std::remove_cv_t<std::remove_pointer_t<std::decay_t<U>>>;
        static_assert(std::is_same_v<C, char> || std::is_same_v<C, unsigned char> || std::is_same_v<C, signed char>,
                      "only character strings can be formatted");
        a.kind = FormatArg::Kind::Text;
        a.s = reinterpret_cast<const char*>(static_cast<const C*>(value));
    } else {
        static_assert(std::is_integral_v<U>, "this type cannot be formatted");
    }
    return a;
}

template <class... Args>
constexpr std::array<FormatArg, sizeof...(Args)> MakeFormatArgs(const Args&... args) {
    return {MakeFormatArg(args)...};
}

// Where the engine's characters go.
class FormatSink {
public:
    virtual ~FormatSink() = default;
    virtual void Put(char c) = 0;
};

// The engine.
void FormatToSinkV(FormatSink& sink, const char* format, FormatArgs args);

// The engine with a sink that is a plain function taking one character.
void FormatToSinkV(void (*sink)(char), const char* format, FormatArgs args);
template <class... Args>
void FormatToSink(void (*sink)(char), const char* format, const Args&... args) {
    const auto a = MakeFormatArgs(args...);
    FormatToSinkV(sink, format, FormatArgs(a.data(), a.size()));
}

// Formats into buffer (capacity bytes including the terminator), cutting the
// text where the buffer ends; returns the position of the terminating NUL.
char* FormatBufferV(char* buffer, std::size_t capacity, const char* format, FormatArgs args);
template <class... Args>
char* FormatBuffer(char* buffer, std::size_t capacity, const char* format, const Args&... args) {
    const auto a = MakeFormatArgs(args...);
    return FormatBufferV(buffer, capacity, format, FormatArgs(a.data(), a.size()));
}
template <std::size_t N, class... Args>
char* FormatBuffer(char (&buffer)[N], const char* format, const Args&... args) {
    return FormatBuffer(buffer, N, format, args...);
}

// Formats onto the end of the text already in buffer (capacity bytes in all).
char* AppendFormatV(char* buffer, std::size_t capacity, const char* format, FormatArgs args);
template <class... Args>
char* AppendFormat(char* buffer, std::size_t capacity, const char* format, const Args&... args) {
    const auto a = MakeFormatArgs(args...);
    return AppendFormatV(buffer, capacity, format, FormatArgs(a.data(), a.size()));
}
template <std::size_t N, class... Args>
char* AppendFormat(char (&buffer)[N], const char* format, const Args&... args) {
    return AppendFormat(buffer, N, format, args...);
}

// Formats to standard output through OutChar.
void PrintOutV(const char* format, FormatArgs args);
template <class... Args>
void PrintOut(const char* format, const Args&... args) {
    const auto a = MakeFormatArgs(args...);
    PrintOutV(format, FormatArgs(a.data(), a.size()));
}

// The text with each line broken at blanks so that no line is longer than
// width (the blank at a break is dropped); a word longer than width is cut
// at width. Newlines in the text stay; width below 1 leaves it as it is.
std::string WrapAtBlanks(std::string_view text, int width);

// One character to standard output (buffered); a TAB becomes the blanks up
// to the next multiple of 8 of the cursor column: the screen's cursor while
// the screen runs, else the column of standard output's current line.
void OutChar(char c);

// Integer to text. The buffer must hold the text and its NUL: 12 bytes for
// the int forms, 21 for LongToText, 66 for the 64-bit forms in radix 2.
// Radix 10 only (else the empty text):
char* IntToText(int value, char* buffer, int radix);
char* LongToText(long value, char* buffer, int radix);
// Radix 8, 10 or 16 (else the empty text):
char* UIntToText(unsigned value, char* buffer, int radix);
// Radix 2 to 16 (else the empty text), lower-case digits:
char* U64ToText(std::uint64_t value, char* buffer, int radix);
char* I64ToText(std::int64_t value, char* buffer, int radix);

// "a" to "z" become upper case; returns text.
char* UpperCaseInPlace(char* text);

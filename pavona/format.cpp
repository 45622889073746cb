/*
 * Interprets printf-like format strings and passes the result one character at a time to a
 * FormatSink, behind which stands a bounded buffer or a function such as OutChar. FormatToSinkV is
 * the one interpreter: it takes the arguments in order through ArgReader, turns a directive into
 * text and leaves alignment and fill to Emit. Arguments carry their kind, so a directive with a
 * missing or mismatched one prints a question mark. The number converters serve the interpreter
 * and outside callers alike; WrapAtBlanks works on its own.
 */
#include <pavona/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <pavona/screen.h>

namespace {

constexpr char kDigits[] = "0123456789abcdef";

class BufferSink final : public FormatSink {
public:
    // Room for capacity - 1 characters and the NUL.
    BufferSink(char* buffer, std::size_t capacity) : cursor_(buffer), last_(buffer + capacity - 1) {}
    void Put(char c) override {
        // Characters beyond the room are dropped, and cursor_ stops at last_, the byte Terminate
        // needs for the NUL. This relies on a capacity of at least 1, which FormatBufferV checks.
        if (cursor_ < last_) *cursor_++ = c;
    }
    char* Terminate() {
        *cursor_ = '\0';
        return cursor_;
    }

private:
    char* cursor_;
    char* last_;
};

class FunctionSink final : public FormatSink {
public:
    explicit FunctionSink(void (*sink)(char)) : sink_(sink) {}
    void Put(char c) override {
        // With a null function the format is still worked through, but its output is dropped.
        if (sink_) sink_(c);
    }

private:
    void (*sink_)(char);
};

// The arguments in order; a missing one is of kind None.
class ArgReader {
public:
    explicit ArgReader(FormatArgs args) : args_(args) {}
    FormatArg Next() { return next_ < args_.size() ? args_[next_++] : FormatArg{}; }
    int NextInt() {
        const FormatArg a = Next();
        if (a.kind == FormatArg::Kind::Signed) return static_cast<int>(a.i);
        if (a.kind == FormatArg::Kind::Unsigned) return static_cast<int>(a.u);
        // A "*" whose argument is missing or not an integer counts as 0.
        return 0;
    }

private:
    FormatArgs args_;
    std::size_t next_ = 0;
};

// A width or precision: digits and "*", kept as a 16-bit value.
std::int16_t ReadCount(const char*& p, ArgReader& args) {
    long long value = 0;
    for (;; ++p) {
        if (*p >= '0' && *p <= '9')
            value = value * 10 + (*p - '0');
        else if (*p == '*')
            value = value * 10 + args.NextInt();
        else
            break;
        // Cutting to 16 bits after each step keeps the next multiplication from overflowing. A
        // width of 40000 wraps to -25536, and Emit treats a negative width as no fill, not as left
        // alignment.
        value = static_cast<std::int16_t>(value);
    }
    return static_cast<std::int16_t>(value);
}

// The value of an integer argument as the conversion reads it: in the
// argument's own width, signed or not.
bool SignedValue(const FormatArg& a, std::int64_t* v) {
    // An unsigned 32-bit 4294967295 reads as -1 here.
    if (a.kind == FormatArg::Kind::Signed)
        *v = a.wide ? a.i : static_cast<std::int32_t>(a.i);
    else if (a.kind == FormatArg::Kind::Unsigned)
        *v = a.wide ? static_cast<std::int64_t>(a.u) : static_cast<std::int32_t>(static_cast<std::uint32_t>(a.u));
    else
        return false;
    return true;
}

bool UnsignedValue(const FormatArg& a, std::uint64_t* v) {
    // The cut to 32 bits comes before the widening, so a signed -1 that is not wide gives
    // 4294967295 and not the 64-bit maximum.
    if (a.kind == FormatArg::Kind::Unsigned)
        *v = a.wide ? a.u : static_cast<std::uint32_t>(a.u);
    else if (a.kind == FormatArg::Kind::Signed)
        *v = a.wide ? static_cast<std::uint64_t>(a.i) : static_cast<std::uint32_t>(a.i);
    else
        return false;
    return true;
}

void Repeat(FormatSink& sink, char c, int n) {
    for (int i = 0; i < n; ++i) sink.Put(c);
}

void Emit(FormatSink& sink, const char* text, std::size_t length, bool left, char pad, int width) {
    // The length is capped so that it fits an int. A width is at most 32767, so text beyond the
    // cap needs no fill anyway.
    const int fill = std::max(width - static_cast<int>(std::min<std::size_t>(length, 0x7FFF)), 0);
    if (left) {
        for (std::size_t i = 0; i < length; ++i) sink.Put(text[i]);
        Repeat(sink, pad, fill);
        return;
    }
    std::size_t i = 0;
    // The sign goes before the zeros: -42 with %06d becomes -00042, not 000-42.
    if (pad == '0' && length > 0 && text[0] == '-') {
        sink.Put('-');
        i = 1;
    }
    Repeat(sink, pad, fill);
    for (; i < length; ++i) sink.Put(text[i]);
}

}  // namespace

void FormatToSinkV(FormatSink& sink, const char* format, FormatArgs arguments) {
    if (!format) return;
    ArgReader args(arguments);
    for (const char* p = format; *p; ++p) {
        if (*p != '%') {
            sink.Put(*p);
            continue;
        }
        ++p;
        bool left = false;
        char pad = ' ';
        // The flags are recognised in this order only, a minus and then a zero; what follows is
        // read as the width.
        if (*p == '-') {
            left = true;
            ++p;
        }
        if (*p == '0') {
            pad = '0';
            ++p;
        }
        const int width = ReadCount(p, args);
        int precision = 0;
        if (*p == '.') {
            ++p;
            // Read for every conversion, because a "*" uses up an argument, but only s applies it.
            // The digits are gone after this, so a 6 or 4 in the loop below can only follow a
            // letter, as in I64.
            precision = ReadCount(p, args);
        }
        // The argument's own type says how wide it is; the letters only
        // have to be passed over.
        while (*p == 'l' || *p == 'L' || *p == 'I' || *p == '6' || *p == '4') ++p;
        const char conversion = *p;
        // A format that ends inside a directive stops here; going on would let the loop's ++p step
        // past the NUL.
        if (conversion == '\0') break;

        // The longest number made here is a 64-bit value in octal, 22 digits and the NUL.
        char number[72];
        const char* text = number;
        std::size_t length = 0;
        std::int64_t sv = 0;
        std::uint64_t uv = 0;
        switch (conversion) {
            case 'c': {
                pad = ' ';
                const FormatArg a = args.Next();
                if (UnsignedValue(a, &uv))
                    number[0] = static_cast<char>(uv & 0xFF);
                else
                    number[0] = '?';
                length = 1;
                break;
            }
            case 'd':
                if (SignedValue(args.Next(), &sv))
                    I64ToText(sv, number, 10);
                else
                    std::strcpy(number, "?");
                length = std::strlen(number);
                break;
            case 'u':
            case 'o':
            case 'x':
            case 'X':
                if (UnsignedValue(args.Next(), &uv)) {
                    U64ToText(uv, number, conversion == 'u' ? 10 : conversion == 'o' ? 8 : 16);
                    if (conversion == 'X') UpperCaseInPlace(number);
                } else {
                    std::strcpy(number, "?");
                }
                length = std::strlen(number);
                break;
            case 's': {
                pad = ' ';
                const FormatArg a = args.Next();
                if (a.kind != FormatArg::Kind::Text) {
                    text = "?";
                    length = 1;
                    break;
                }
                text = a.s ? a.s : "(null)";
                // Without a stated length the text must end in a NUL even when a precision is
                // given, because strlen runs before the cut.
                length = a.s && a.length != std::string_view::npos ? a.length : std::strlen(text);
                // A precision of 0 is the same as none: %.0s prints the whole text.
                if (precision > 0) length = std::min(length, static_cast<std::size_t>(precision));
                break;
            }
            case 'e':
            case 'f':
            case 'g':
                // Floating point is not formatted, but its argument is used
                // up so that the directives after it read the right values.
                pad = ' ';
                args.Next();
                text = "?";
                length = 1;
                break;
            default:
                // This is how %% prints a percent sign. Other unknown letters print themselves
                // too, and none of them uses up an argument.
                number[0] = conversion;
                length = 1;
                break;
        }
        Emit(sink, text, length, left, pad, width);
    }
}

void FormatToSinkV(void (*sink)(char), const char* format, FormatArgs args) {
    FunctionSink s(sink);
    FormatToSinkV(s, format, args);
}

char* FormatBufferV(char* buffer, std::size_t capacity, const char* format, FormatArgs args) {
    if (!buffer || capacity == 0) return buffer;
    BufferSink sink(buffer, capacity);
    FormatToSinkV(sink, format, args);
    // The result points at the NUL, so a caller can go on writing from there.
    return sink.Terminate();
}

char* AppendFormatV(char* buffer, std::size_t capacity, const char* format, FormatArgs args) {
    if (!buffer || capacity == 0) return buffer;
    const std::size_t used = strnlen(buffer, capacity);
    // No NUL within the capacity: the last character is given up for one, and nothing is appended.
    if (used == capacity) {
        buffer[capacity - 1] = '\0';
        return buffer + capacity - 1;
    }
    // With capacity 10 and "abc" in the buffer, 7 bytes are left, which is room for 6 more
    // characters.
    return FormatBufferV(buffer + used, capacity - used, format, args);
}

namespace {
int outputColumn = 0;  // of standard output's current line, as OutChar wrote it
}

void OutChar(char c) {
    if (c == '\t') {
        const int column = ScreenIsStarted() ? GetCursorPoint().GetX() : outputColumn;
        // Tab stops lie 8 columns apart: from column 10 it takes 6 blanks to reach 16, and from
        // column 8 a full 8.
        const int blanks = 8 - std::max(column, 0) % 8;
        for (int i = 0; i < blanks; ++i) std::putchar(' ');
        outputColumn += blanks;
        return;
    }
    std::putchar(static_cast<unsigned char>(c));
    outputColumn = c == '\n' || c == '\r' ? 0 : outputColumn + 1;
}

void PrintOutV(const char* format, FormatArgs args) { FormatToSinkV(OutChar, format, args); }

// The buffer must hold the digits and a NUL, up to 65 bytes in radix 2. A radix outside 2 to 16
// gives an empty text.
char* U64ToText(std::uint64_t value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 16) {
        buffer[0] = '\0';
        return buffer;
    }
    char reversed[64];
    int n = 0;
    const auto base = static_cast<std::uint64_t>(radix);
    // Digits come out lowest first and are turned round below: 26 in radix 16 yields a, then 1,
    // and becomes 1a. The test stands at the end so that 0 still gives one digit.
    do {
        reversed[n++] = kDigits[value % base];
        value /= base;
    } while (value != 0);
    for (int i = 0; i < n; ++i) buffer[i] = reversed[n - 1 - i];
    buffer[n] = '\0';
    return buffer;
}

char* I64ToText(std::int64_t value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix < 2 || radix > 16) {
        buffer[0] = '\0';
        return buffer;
    }
    if (value >= 0) return U64ToText(static_cast<std::uint64_t>(value), buffer, radix);
    buffer[0] = '-';
    // Negated as unsigned, because the smallest 64-bit value has no positive signed counterpart;
    // its magnitude 9223372036854775808 comes out right this way.
    U64ToText(0 - static_cast<std::uint64_t>(value), buffer + 1, radix);
    return buffer;
}

char* IntToText(int value, char* buffer, int radix) { return LongToText(value, buffer, radix); }

char* LongToText(long value, char* buffer, int radix) {
    if (!buffer) return buffer;
    // Only radix 10 is taken, for IntToText as well; any other gives an empty text.
    if (radix != 10) {
        buffer[0] = '\0';
        return buffer;
    }
    return I64ToText(value, buffer, 10);
}

char* UIntToText(unsigned value, char* buffer, int radix) {
    if (!buffer) return buffer;
    if (radix != 8 && radix != 10 && radix != 16) {
        buffer[0] = '\0';
        return buffer;
    }
    return U64ToText(value, buffer, radix);
}

char* UpperCaseInPlace(char* text) {
    for (char* p = text; p && *p; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 'a' + 'A');
    return text;
}

std::string WrapAtBlanks(std::string_view text, int width) {
    // No line can be formed at such a width, so the text comes back unchanged.
    if (width < 1) return std::string(text);
    const auto w = static_cast<std::size_t>(width);
    std::string out;
    std::size_t lineStart = 0;  // in out
    std::size_t lastBlank = std::string::npos;
    for (char c : text) {
        if (c == '\n') {
            out.push_back(c);
            lineStart = out.size();
            lastBlank = std::string::npos;
            continue;
        }
        // The line is full and c would be one too many. At width 4, "abcd ef" turns its blank into
        // the break.
        if (out.size() - lineStart == w) {
            if (c == ' ') {  // a blank at the edge is the break itself
                out.push_back('\n');
                lineStart = out.size();
                lastBlank = std::string::npos;
                continue;
            }
            if (lastBlank != std::string::npos) {
                // The last blank becomes the break and what follows it starts the new line: at
                // width 4, "ab cde" is broken when d arrives and becomes "ab" and "cde".
                out[lastBlank] = '\n';
                lineStart = lastBlank + 1;
            } else {
                // A word longer than the line is cut at the width, which adds a character:
                // "abcdef" at width 4 becomes "abcd" and "ef".
                out.push_back('\n');
                lineStart = out.size();
            }
            // What was carried over holds no blank, since the break was made at the last one; the
            // old position belongs to the line before.
            lastBlank = std::string::npos;
        }
        if (c == ' ') lastBlank = out.size();
        out.push_back(c);
    }
    return out;
}

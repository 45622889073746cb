// Turns an event record into its format and arguments, and renders them.
#include <krxlib/krxevent.h>
#include <krxlib/krxxlate.h>
#include <rqdx/le_bytes.h>

#include <cstring>

namespace ev = krxEventLayout;

namespace {

// One argument read from the event data. The tables' offsets are checked
// to lie inside the data, but a value that would leave the record is read
// as 0 all the same.
std::uint32_t argumentValue(const krxEventRecord& event, krxEventPair pair) {
    const long start = static_cast<long>(ev::kData) + pair.offset;
    // The sign is tested before the cast, since a negative start would turn into a huge size_t.
    // The end is tested as well: a two-byte value starting at kSize - 1 reaches kSize + 1 and
    // reads as 0.
    if (start < 0 || static_cast<std::size_t>(start) + pair.size > ev::kSize) return 0;
    const auto at = static_cast<std::size_t>(start);
    switch (pair.size) {
        case 1: return le::get8(event.bytes, at);
        case 2: return le::get16(event.bytes, at);
        // Only size 4 gets here, because argumentsOf drops the sizes yieldsArgument refuses.
        default: return le::get32(event.bytes, at);
    }
}

bool yieldsArgument(krxEventPair pair) { return pair.size == 1 || pair.size == 2 || pair.size == 4; }

krxEventArguments argumentsOf(const krxEventRecord& event, const krxEventDescriptor& descriptor) {
    krxEventArguments arguments;
    arguments.format = descriptor.format;
    // Stops at the pair count or at the room in values, whichever comes first. A skipped pair
    // takes no slot, so pairs of sizes 4, 0 and 2 yield two adjacent values.
    for (std::uint8_t i = 0; i < descriptor.pairCount && arguments.count < krxEventMaxArguments; ++i) {
        if (!yieldsArgument(descriptor.pairs[i])) continue;
        arguments.values[arguments.count++] = argumentValue(event, descriptor.pairs[i]);
    }
    return arguments;
}

// Appends to a bounded text; what does not fit is dropped.
struct BoundedText {
    char* out;
    std::size_t size;
    std::size_t length = 0;

    void put(char c) {
        // Holds back one byte for the terminator: a size of 4 takes three characters.
        if (length + 1 < size) out[length++] = c;
    }
    void put(const char* text) {
        while (text && *text) put(*text++);
    }
    void putNumber(std::uint32_t value) {
        // Ten digits hold the largest value, 4294967295. They are produced lowest first and put
        // out in reverse.
        char digits[10];
        std::size_t n = 0;
        // The body runs once even for 0, which so prints as "0".
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) put(digits[--n]);
    }
};

}  // namespace

// Returns what the callback returns, or -1 without calling it when there is no callback or no
// descriptor matches. A data size of 0 marks an event that carries its own text and needs no
// descriptor.
int krxFormatEventText(const krxEventRecord& event, krxEventCallback callback, void* context) {
    const krxEventFields fields = krxDecodeEvent(event);  // its text is a terminated copy
    if (fields.dataSize == 0) {
        if (!callback) return -1;
        krxEventArguments arguments;
        arguments.count = krxEventTextArguments;
        arguments.format = krxEventTextFormat;
        const auto adapter = static_cast<std::int8_t>(le::get8(event.bytes, ev::kData + ev::kDataAdapter));
        // Widened by way of a signed type, so adapter byte 0xFF arrives as 0xFFFFFFFF and not as
        // 255.
        arguments.values[0] = static_cast<std::uint32_t>(static_cast<std::int32_t>(adapter));
        // Points into the local fields, so the callback must use or copy the text before it
        // returns.
        arguments.text = fields.text;
        return callback(arguments, context);
    }
    const std::uint16_t number = le::get16(fields.data, ev::kDataNumber);
    const krxEventDescriptor* descriptor = krxFindEventDescriptor(fields.source, fields.index, number);
    if (!descriptor || !callback) return -1;
    return callback(argumentsOf(event, *descriptor), context);
}

std::size_t krxRenderEventText(const krxEventArguments& arguments, char* out, std::size_t size) {
    if (!out || size == 0) return 0;
    BoundedText text{out, size};
    int next = 0;
    const auto takeValue = [&]() -> std::uint32_t {
        const int slot = next++;
        return slot < krxEventMaxArguments ? arguments.values[slot] : 0;
    };
    for (const char* p = arguments.format; p && *p; ++p) {
        // Looking ahead stays inside the string: p[1] is read only after a '%', and p[2] only
        // after an 'l'.
        if (p[0] == '%' && p[1] == 'u') {
            text.putNumber(takeValue());
            ++p;
        } else if (p[0] == '%' && p[1] == 'l' && p[2] == 'u') {
            text.putNumber(takeValue());
            p += 2;
        } else if (p[0] == '%' && p[1] == 's') {
            // The text comes from arguments.text, but %s still uses up a slot: in "%u %s %u" the
            // numbers are values[0] and values[2].
            takeValue();
            text.put(arguments.text);
            ++p;
        } else {
            // Any other character is copied as it is, including a '%' that starts none of the
            // three forms.
            text.put(*p);
        }
    }
    out[text.length] = '\0';
    return text.length;
}

namespace {
struct RenderTarget {
    char* out;
    std::size_t size;
};
int renderInto(const krxEventArguments& arguments, void* context) {
    auto* target = static_cast<RenderTarget*>(context);
    return static_cast<int>(krxRenderEventText(arguments, target->out, target->size));
}
}  // namespace

// The buffer is emptied first because renderInto is not reached when the event has no descriptor,
// and the caller then gets -1 with an empty text.
int krxEventText(const krxEventRecord& event, char* out, std::size_t size) {
    if (out && size > 0) out[0] = '\0';
    RenderTarget target{out, size};
    return krxFormatEventText(event, renderInto, &target);
}

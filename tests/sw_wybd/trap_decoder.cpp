/*
 * Takes a trap message apart by nested ranges over one string: each element read yields a Reader
 * for its contents and moves the outer one past it. decodeTrap goes from the message to the PDU,
 * its header fields and the list of bindings, in the order in which they are sent. At each level
 * it checks that nothing is left over, and the first mismatch ends the decoding with a text.
 * Fields read before that stay filled in.
 */
#include "trap_decoder.h"

namespace {

// A range from at_ up to, but not including, end_ in a string it does not own; the string must
// outlive every Reader on it.
class Reader {
public:
    Reader(const std::string& bytes, std::size_t begin, std::size_t end) : bytes_(&bytes), at_(begin), end_(end) {}

    // The next element, which must carry the tag; its contents as a range.
    bool element(std::uint8_t tag, Reader& contents, std::vector<std::uint8_t>* lengthBytes = nullptr) {
        // Tag and first length byte must both lie in the range. A failed call leaves the position
        // where it was.
        if (at_ + 2 > end_ || byte(at_) != tag) return false;
        std::size_t p = at_ + 1, length = byte(p++);
        const std::size_t lengthStart = p - 1;
        // 0x81 and 0x82 announce one or two length bytes: 82 00 9C gives 0 * 256 + 156 = 156.
        // Lengths up to 0x7F stand for themselves, and other forms are refused. A longer form than
        // needed is accepted, and lengthBytes lets a test see which was used.
        if (length == 0x81 || length == 0x82) {
            const std::size_t n = length - 0x80;
            if (p + n > end_) return false;
            length = 0;
            for (std::size_t i = 0; i < n; ++i) length = length * 256 + byte(p++);
        } else if (length > 0x7F) {
            return false;
        }
        if (p + length > end_) return false;
        if (lengthBytes)
            lengthBytes->assign(bytes_->begin() + static_cast<long>(lengthStart), bytes_->begin() + static_cast<long>(p));
        contents = Reader(*bytes_, p, p + length);
        at_ = p + length;
        return true;
    }
    bool integer(std::uint8_t tag, long long& value) {
        Reader c(*bytes_, 0, 0);
        // Five bytes hold a 32-bit unsigned value with the leading zero that keeps it positive.
        if (!element(tag, c) || c.size() == 0 || c.size() > 5) return false;
        // Starting from -1 extends the sign: the single byte FF gives -1 * 256 + 255 = -1. Only
        // tag 0x02 is signed; time ticks (0x43) with the top bit set stay positive.
        value = (c.byte(c.at_) & 0x80) && tag == 0x02 ? -1 : 0;
        for (std::size_t i = c.at_; i < c.end_; ++i) value = value * 256 + c.byte(i);
        return true;
    }
    bool text(std::string& value) {
        Reader c(*bytes_, 0, 0);
        if (!element(0x04, c)) return false;
        value = bytes_->substr(c.at_, c.size());
        return true;
    }
    bool oid(std::string& value) {
        Reader c(*bytes_, 0, 0);
        if (!element(0x06, c) || c.size() == 0) return false;
        std::vector<unsigned long long> arcs;
        unsigned long long arc = 0;
        for (std::size_t i = c.at_; i < c.end_; ++i) {
            // Seven bits per byte, the top bit meaning that more follow: 81 FD 59 gives 1, then 1
            // * 128 + 125 = 253, then 253 * 128 + 89 = 32473.
            arc = arc * 128 + (c.byte(i) & 0x7F);
            if (c.byte(i) & 0x80) continue;
            if (arcs.empty()) {
                // The first number packs two arcs as 40 * first + second. 0x2B = 43 gives 1 and 3;
                // from 80 on the first arc is 2.
                const unsigned long long first = arc < 80 ? arc / 40 : 2;
                arcs.push_back(first);
                arc -= 40 * first;
            }
            arcs.push_back(arc);
            arc = 0;
        }
        value.clear();
        for (unsigned long long a : arcs) value += (value.empty() ? "" : ".") + std::to_string(a);
        return true;
    }
    bool address(std::string& value) {
        Reader c(*bytes_, 0, 0);
        if (!element(0x40, c) || c.size() != 4) return false;
        value.clear();
        for (std::size_t i = c.at_; i < c.end_; ++i) value += (value.empty() ? "" : ".") + std::to_string(c.byte(i));
        return true;
    }
    // 0 at the end of the range, so a binding without a value matches no type and is reported as
    // bad.
    std::uint8_t peek() const { return at_ < end_ ? byte(at_) : 0; }
    bool done() const { return at_ == end_; }
    std::size_t size() const { return end_ - at_; }

private:
    std::uint8_t byte(std::size_t i) const { return static_cast<std::uint8_t>((*bytes_)[i]); }
    const std::string* bytes_;
    std::size_t at_, end_;
};

}  // namespace

std::string decodeTrap(const std::string& bytes, DecodedTrap& trap) {
    // The empty ranges are placeholders that element overwrites.
    Reader all(bytes, 0, bytes.size()), message(bytes, 0, 0), pdu(bytes, 0, 0), list(bytes, 0, 0);
    if (!all.element(0x30, message, &trap.messageLength) || !all.done()) return "no message SEQUENCE";
    if (!message.integer(0x02, trap.version) || !message.text(trap.community)) return "no version or community";
    if (!message.element(0xA4, pdu, &trap.pduLength) || !message.done()) return "no Trap-PDU";
    long long timestamp = 0;
    if (!pdu.oid(trap.enterprise) || !pdu.address(trap.agent) || !pdu.integer(0x02, trap.generic) ||
        !pdu.integer(0x02, trap.specific) || !pdu.integer(0x43, timestamp))
        return "bad Trap-PDU header fields";
    trap.timestamp = static_cast<std::uint32_t>(timestamp);
    if (!pdu.element(0x30, list) || !pdu.done()) return "no variable bindings";
    while (!list.done()) {
        Reader binding(bytes, 0, 0);
        DecodedBinding b;
        if (!list.element(0x30, binding) || !binding.oid(b.name)) return "bad binding";
        b.type = binding.peek();
        // Only octet strings and integers are accepted as values; another tag makes integer fail.
        const bool ok = b.type == 0x04 ? binding.text(b.text) : binding.integer(0x02, b.integer);
        if (!ok || !binding.done()) return "bad binding value";
        // Bindings are appended, so the caller passes a fresh DecodedTrap.
        trap.bindings.push_back(b);
    }
    return "";
}

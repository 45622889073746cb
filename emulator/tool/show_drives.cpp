/*
 * Turns the disks and drives of a controller into lines of text. printDevices writes two lines for
 * each device of a channel directly, with fixed column widths. printDrives instead gathers Rows
 * for one kind of drive, lets printRows measure and align them, and empties the list before the
 * next kind, so logical, array, mirror and host drives are each aligned among themselves. The
 * helpers in between only build strings; several return an empty one when there is nothing worth
 * saying, and the callers rely on that to leave the detail out.
 */
#include "tool/show_drives.h"

#include <rqdx/records/array_record.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>

namespace rqdxemu {

namespace {

namespace ar = rqdx::arrayrecord;

// The product is formed first, in 64 bits, and the shift then rounds down: 4095 sectors of 512
// bytes give 1 MB, and anything below a megabyte gives 0.
std::uint64_t megabytes(std::uint64_t sectors, std::uint32_t sectorSize) { return sectors * sectorSize >> 20; }

// printf into a std::string. The attribute makes the compiler check the arguments against the
// format, as it does for printf itself. The result is cut at 511 characters, so text of unlimited
// length should be appended outside this call.
[[gnu::format(printf, 1, 2)]] std::string format(const char* fmt, ...) {
    char line[512];
    std::va_list values;
    va_start(values, fmt);
    std::vsnprintf(line, sizeof line, fmt, values);
    va_end(values);
    return line;
}

// Rows of one kind of drive: the sentence, then the columns after it.
struct Row {
    // Padded with blanks to the longest sentence of the group, so that the columns start at the
    // same place.
    std::string sentence;
    // Matched by position: entry i lines up with entry i of the other rows. A value that does not
    // apply must therefore stay in the list as an empty string.
    std::vector<std::string> columns;
};

// Works in two passes, since no line can be padded before the widest entry is known. With
// sentences of 40 and 46 characters the first gets six blanks, and the columns of both begin two
// blanks after position 46. An empty list prints nothing.
void printRows(std::FILE* out, const std::vector<Row>& rows) {
    std::size_t sentence = 0;
    std::vector<std::size_t> widths;
    for (const Row& r : rows) {
        sentence = std::max(sentence, r.sentence.size());
        // Rows may have different numbers of columns; the widths grow to the longest row seen so
        // far.
        if (widths.size() < r.columns.size()) widths.resize(r.columns.size(), 0);
        for (std::size_t i = 0; i < r.columns.size(); ++i) widths[i] = std::max(widths[i], r.columns[i].size());
    }
    for (const Row& r : rows) {
        std::string line = r.sentence;
        line.resize(sentence, ' ');
        // The last column is not padded, and the blanks that empty columns leave at the end are
        // stripped afterwards, so no line ends in spaces.
        for (std::size_t i = 0; i < r.columns.size(); ++i) {
            std::string column = r.columns[i];
            if (i + 1 < r.columns.size()) column.resize(widths[i], ' ');
            line += "  " + column;
        }
        while (!line.empty() && line.back() == ' ') line.pop_back();
        std::fprintf(out, "%s\n", line.c_str());
    }
}

// Gives "RW" or "RO", followed by " RM" for a removable drive, as in "RO RM".
std::string flags(bool removable, bool readOnly) {
    std::string text = readOnly ? "RO" : "RW";
    if (removable) text += " RM";
    return text;
}

// Names only what departs from the ordinary: an initialised, writable, fixed disk in the current
// format with 512-byte sectors gives an empty string, and printDevices then adds nothing to its
// line.
std::string diskKind(const PhysicalDevice& d) {
    std::string text;
    auto add = [&](const char* what) { text += (text.empty() ? "" : ", ") + std::string(what); };
    if (!d.initialized) add("uninitialised");
    // The format is mentioned only for an initialised disk; otherwise "uninitialised" already says
    // all there is.
    if (d.initialized && d.oldFormat) add("old format");
    if (d.writeProtected) add("write-protected");
    if (d.removable) add(d.locked ? "removable, locked" : "removable");
    if (d.sectorSize != 512) add((std::to_string(d.sectorSize) + "-byte sectors").c_str());
    return text;
}

// The state is the index into the table. 1 and 2 share the text "verifying", and the bound check
// turns 6 and above into "?" instead of reading past the end.
const char* parityText(std::uint8_t state) {
    constexpr const char* kTexts[] = {"never verified", "verifying", "verifying", "in order", "parity error",
                                      "not verifiable"};
    return state < std::size(kTexts) ? kTexts[state] : "?";
}

// The states are bits and can occur together: failed and missing at once give "failed+missing".
// Zero means that the component is in order.
std::string componentText(std::uint8_t state) {
    if (state == 0) return "ok";
    std::string text;
    if (state & ar::kComponentFailed) text += "failed";
    if (state & ar::kComponentMissing) text += text.empty() ? "missing" : "+missing";
    if (state & ar::kComponentInvalid) text += text.empty() ? "invalid" : "+invalid";
    return text;
}

// Members by their component states, then the dedicated hot fixes by their drives' states.
std::string arrayComponents(const Controller& c, const ArrayDrive& a) {
    std::string text;
    // Member i belongs to component state i. Where the list of states is shorter than the list of
    // members, the rest count as state 0 and read "ok".
    for (std::size_t i = 0; i < a.members.size(); ++i)
        text += (text.empty() ? "" : " ") + std::to_string(a.members[i]) + ":" +
                componentText(i < a.componentStates.size() ? a.componentStates[i] : 0);
    for (std::uint16_t n : a.hotFixes) {
        // Hot fixes have no entry among the component states, so the logical drive itself is
        // looked up. A number without a drive reads "missing"; the null test has to come first
        // because the next tests read through the pointer.
        const LogicalDrive* ld = findLogicalDrive(c, n);
        const char* state = !ld || ld->state == LogicalState::missing ? "missing"
                            : ld->state == LogicalState::fault        ? "failed"
                                                                      : "ok";
        text += " hot fix " + std::to_string(n) + ":" + state;
    }
    return text;
}

// Absence is tested first, then copying: during a build or rebuild each present component except
// the head counts as building. With components 3 and 4, head 3 and a rebuild running, the text is
// "3:valid 4:building"; without drive 4 it ends in "4:missing".
std::string mirrorComponents(const Controller& c, const MirrorDrive& m) {
    const bool copying = m.state == MirrorState::build || m.state == MirrorState::rebuild;
    const std::uint16_t head = mirrorHead(c, m);
    std::string text;
    for (std::uint16_t n : m.components) {
        const char* state = !mirrorComponentPresent(c, n) ? "missing" : copying && n != head ? "building" : "valid";
        text += (text.empty() ? "" : " ") + std::to_string(n) + ":" + state;
    }
    return text;
}

// The private cases are tested before cluster ownership, so a private drive never gets the cluster
// wording. An owner serial of 0 means that there is no controller to name, and a drive that is
// neither private nor cluster owned gives an empty string.
std::string clusterText(const HostDrive& h) {
    if (h.privateLocal && h.ownerSerial != 0)
        return format("private drive of controller %08X, %s", h.ownerSerial,
                      h.mountedElsewhere ? "mounted there" : "not mounted there");
    if (h.privateLocal) return "private local drive";
    if (!h.clusterOwned) return "";
    // Being configured by another node takes precedence; the flag for a single node is looked at
    // only after that.
    std::string text = h.configuredElsewhere ? "cluster drive, configured by another node"
                       : h.onlyThisNode      ? "cluster drive, only this node uses it"
                                             : "cluster drive, other nodes use it";
    if (h.ownerSerial != 0) text += format(", mounted on controller %08X", h.ownerSerial);
    return text;
}

// The attribute byte in words: bit 1 write protection, bit 0 the write-back
// cache off, bit 2 transaction tracking off.
std::string attributeText(std::uint8_t attributes) {
    // The order of the table is the order of the words, not that of the bits: 0x03 gives
    // "write-protected, write-back off". Bits outside the table are ignored.
    static const struct {
        std::uint8_t bit;
        const char* text;
    } kBits[] = {{0x02, "write-protected"}, {0x01, "write-back off"}, {0x04, "tracking off"}};
    std::string text;
    for (const auto& b : kBits)
        if ((attributes & b.bit) != 0) text += (text.empty() ? "" : ", ") + std::string(b.text);
    return text;
}

// The transfer settings as the device reports them: negotiated by its
// channel until the operator gave it settings of its own.
std::string transferText(const TransferSettings& t) {
    // Without settings of its own the device's remaining fields are not looked at.
    if (!t.set) return "transfer negotiated";
    std::string text = format("rate %u, flags 0x%02X", t.rate, t.flags);
    // The two cache masks share bit 0, so 0x01 lists both the read and the write cache, while 0x20
    // lists only the read cache and 0x08 only the write cache.
    const std::pair<bool, const char*> parts[] = {
        {t.synchronous != 0, "synchronous"},
        {t.disconnect != 0, "disconnect"},
        {t.taggedQueues != 0, "tagged queues"},
        {(t.cacheBits & 0x21) != 0, "read cache"},
        {(t.cacheBits & 0x09) != 0, "write cache"},
    };
    for (const auto& [on, what] : parts)
        if (on) text += std::string(", ") + what;
    return text;
}

std::string deviceFlagsText(std::uint32_t flags) {
    std::string text = format("device flags 0x%X", flags);
    if (flags & kDeviceRawService) text += ", raw service";
    if (flags & kDeviceWriteCacheFixed) text += ", write cache fixed";
    // Compared with the whole mask, so all of its bits must be set, whereas the tests above accept
    // any bit of theirs.
    if ((flags & kDeviceDomainValidation) == kDeviceDomainValidation) text += ", domain validation";
    return text;
}

// The order of the tests matters. A running check comes first because it may still stand at 0
// percent, which for an idle one reads as never run. The stopped result must be caught before the
// last line, which reports any other nonzero result as errors.
std::string surfaceCheckText(const SurfaceCheck& s) {
    if (s.running) return format("surface check running %u%%", s.percent);
    if (s.percent == 0) return "surface check never run";
    if (s.result == kSurfaceCheckStopped) return "surface check stopped";
    if (s.result == 0) return "surface check clean";
    return format("surface check found errors (0x%X)", s.result);
}

// The second line of a device: its format, lock, write protection,
// transfer settings, device flags and surface check.
std::string deviceDetails(const PhysicalDevice& d) {
    // Only disks have a format: an initialised one is format 1 if it is old and format 2
    // otherwise. Other device types read "no format".
    std::string text = d.type != kDeviceTypeDisk ? "no format"
                       : !d.initialized         ? "uninitialised"
                                                : format("format %u", d.oldFormat ? 1u : 2u);
    // The lock is shown only for removable devices; for the others "fixed" takes its place.
    text += d.removable ? (d.locked ? ", locked" : ", unlocked") : ", fixed";
    text += d.writeProtected ? ", write-protected" : ", writable";
    if (d.fragment) text += ", fragment";
    if (!d.supportsSettings) text += ", no settings support";
    if (d.ports.dualPorted)
        text += format(", ports A %s B %s (offset %u)", d.ports.portA ? "up" : "down", d.ports.portB ? "up" : "down",
                       d.ports.portBOffset);
    return text + "; " + transferText(d.transfer) + "; " + deviceFlagsText(d.transfer.deviceFlags) + "; " +
           surfaceCheckText(d.surfaceCheck);
}

}  // namespace

std::string numberList(const std::vector<std::uint16_t>& numbers) {
    std::string text;
    for (std::uint16_t n : numbers) text += (text.empty() ? "" : " ") + std::to_string(n);
    return text.empty() ? "-" : text;
}

void printDevices(std::FILE* out, const Channel& ch) {
    for (const PhysicalDevice& d : ch.devices) {
        // The widths are minimums: short vendor and product names are padded, longer ones push the
        // rest of the line to the right. The size uses the device's own sector size, not a fixed
        // 512.
        std::string line = format("      target %2u lun %u: type %3u %-8s %-16s %-4s %8" PRIu64 " MB  %s", d.target,
                                  d.lun, d.type, d.vendor.c_str(), d.product.c_str(), d.revision.c_str(),
                                  megabytes(d.capacity, d.sectorSize), name(d.state));
        if (d.type == kDeviceTypeDisk) {
            // Only disks can be free or belong to a logical drive, so other device types end after
            // their state.
            line += d.owner == kNoDrive ? "  free" : "  logical drive " + std::to_string(d.owner);
            if (const std::string kind = diskKind(d); !kind.empty()) line += ", " + kind;
        }
        std::fprintf(out, "%s\n", line.c_str());
        std::fprintf(out, "        %s\n", deviceDetails(d).c_str());
    }
}

void printDrives(std::FILE* out, const Controller& c) {
    std::vector<Row> rows;
    for (const LogicalDrive& ld : c.logicalDrives) {
        std::string members;
        for (const DeviceRef& m : ld.members)
            members += (members.empty() ? "" : " ") + std::to_string(m.channel) + ":" + std::to_string(m.target);
        // Drive capacities are counted in 512-byte sectors here, whatever the sector size of the
        // disks beneath. Each member is written as channel:target.
        rows.push_back({format("    logical drive %u: %s %s, disks %s, %" PRIu64 " MB \"%s\"", ld.number,
                               name(ld.kind), name(ld.state), members.c_str(), megabytes(ld.capacity, 512),
                               ld.name.c_str()),
                        {flags(ld.removable, ld.readOnly), ld.hotFix ? "pool hot fix" : ""}});
    }
    printRows(out, rows);
    // Without this the logical drives would be printed again with the arrays, and their widths
    // would carry over.
    rows.clear();
    // The stripe is in 512-byte sectors, so half of it is kilobytes: 128 prints as 64 KB. The
    // first failed component appears if it is nonzero, and for a failed array even if it is zero.
    for (const ArrayDrive& a : c.arrayDrives)
        rows.push_back({format("    array drive %u: RAID-%u %s, members %s, hot fix %s, %" PRIu64 " MB \"%s\"",
                               a.number, a.raidLevel, name(a.state), numberList(a.members).c_str(),
                               numberList(a.hotFixes).c_str(), megabytes(a.capacity, 512), a.name.c_str()),
                        {format("stripe %u KB", a.stripe / 2), flags(a.removable, a.readOnly),
                         a.poolAccess ? "pool access on" : "pool access off",
                         format("parity %s", parityText(a.parityVerifyState)), "components " + arrayComponents(c, a),
                         a.firstFailed || a.state == ArrayState::fail ? format("first failed %u", a.firstFailed)
                                                                      : std::string()}});
    printRows(out, rows);
    rows.clear();
    for (const MirrorDrive& m : c.mirrorDrives)
        rows.push_back({format("    mirror drive %u: %s, components %s, %" PRIu64 " MB \"%s\"", m.number,
                               name(m.state), numberList(m.components).c_str(), megabytes(m.capacity, 512),
                               m.name.c_str()),
                        {m.poolAccess ? "pool access on" : "pool access off", "components " + mirrorComponents(c, m)}});
    printRows(out, rows);
    rows.clear();
    // Attributes and cluster text are often empty; they keep their places so that the columns of
    // the other host drives still line up.
    for (const HostDrive& h : c.hostDrives)
        rows.push_back({format("    host drive %u: on drive %u from sector %" PRIu64 ", %" PRIu64 " MB", h.number,
                               h.drive, h.start, megabytes(h.capacity, 512)),
                        {"\"" + h.name + "\"", attributeText(h.attributes), clusterText(h)}});
    printRows(out, rows);
}

}  // namespace rqdxemu

// Fibre Channel: the port box of one device and the information page of a
// loop's I/O processor.
#include <algorithm>
#include <cstring>
#include <string>

#include <rqdx/le_bytes.h>
#include <rqdx/records/device_info.h>
#include <rqdx/records/fibre_channel.h>
#include <vemorlib/controller.h>

#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"

namespace di = rqdx::deviceinfo;
namespace fc = rqdx::fibrechannel;
namespace cap = rqdx::fibrechannel::capabilities;
namespace st = rqdx::fibrechannel::state;

namespace {

constexpr int kSpeeds = 8;
constexpr int kTopologies = 4;
constexpr int kProtocols = 8;
constexpr int kServiceClasses = 8;

// A text field of a record, which need not end within its field: copied
// into size + 1 bytes.
template <std::size_t N>
void CopyField(char (&out)[N], const std::uint8_t* field, std::size_t size) {
    static_assert(N > 0);
    // The length is capped by both the field's width and N - 1, so neither the read nor the write
    // can overrun. With an 8-byte field filled to the last byte and a 9-byte out, n is 8 and the
    // terminator lands in out[8].
    const std::size_t n = strnlen(reinterpret_cast<const char*>(field), std::min(size, N - 1));
    std::memcpy(out, field, n);
    out[n] = '\0';
}

// With no Fibre Channel present the result is count itself, not -1. A caller that adds a
// non-negative offset then still fails its test against count.
int FirstFibreChannel(const CController& c, int count) {
    for (int i = 0; i < count; ++i)
        if (c.IsFibreChannel(i)) return i;
    return count;
}

const char* PortStatus(bool available) { return MyGetMessage(available ? "M1059" : "M1058"); }

// Revisions and versions are held in tenths: 43 becomes "4.3" and 100 becomes "10.0".
std::string Tenths(unsigned value) { return std::to_string(value / 10) + "." + std::to_string(value % 10); }

// Up to count codes of width bytes each, ending at the first 0, named by name.
template <class Name>
std::string JoinCodes(const std::uint8_t* p, int count, std::size_t width, Name name) {
    // A list that fills all count slots needs no closing 0. Codes after a 0 are dropped: 1, 2, 0,
    // 4 gives "1, 2".
    std::string text;
    for (int i = 0; i < count; ++i) {
        // Width 2 reads a little-endian 16-bit code at every second byte; any other width is read
        // as single bytes.
        const std::uint32_t code = width == 2 ? le::get16(p, i * width) : p[i];
        if (code == 0) break;
        if (!text.empty()) text += ", ";
        text += name(code);
    }
    return text;
}

// Code 0 means no medium and leaves the entry blank, while an unknown non-zero code still gets a
// text of its own.
std::string MediaName(std::uint16_t code) {
    if (code == fc::kMediaTwistedPair) return MyGetMessage("M1060");
    if (code == fc::kMediaMultimodeFibre) return MyGetMessage("M1061");
    return code == 0 ? "" : MyGetMessage("M1099");
}

const char* StatusName(std::uint32_t status) {
    switch (status) {
        case st::kReady: return MyGetMessage("M1065");
        case st::kDown: return MyGetMessage("M1066");
        case st::kInitializing: return MyGetMessage("M1067");
        case st::kFailure: return MyGetMessage("M1068");
        default: return MyGetMessage("M1099");
    }
}

// Tags 1 to 11 come from the capabilities record and tags 14 to 17 from the state record. Nothing
// here tests for an unread record; ShowExtendedInformation does that before it opens the page.
void FillFibreInformation(CTagMenu& menu, const ControllerChannel& ch) {
    const std::uint8_t* f = ch.fibre.data();
    const std::uint8_t* s = ch.fibreState.data();
    menu.SetMenuEntryByTag(1, JoinCodes(f + cap::kLinkSpeeds, kSpeeds, 2,
                                        [](std::uint32_t v) { return std::to_string(v); }));
    // Two 16-bit media codes lie side by side in the record, hence the + 2 for the second.
    menu.SetMenuEntryByTag(2, MediaName(le::get16(f, cap::kMediaTypes)));
    menu.SetMenuEntryByTag(3, MediaName(le::get16(f, cap::kMediaTypes + 2)));
    char chip[cap::kNameSize + 1];
    CopyField(chip, f + cap::kGlmName, cap::kNameSize);
    // A revision of 0 leaves the second column empty; 21 shows as "Rev 2.1". The processor below
    // is handled alike.
    const std::uint16_t chipRevision = le::get16(f, cap::kGlmRevision);
    menu.SetMenuEntryByTag(4, chip, chipRevision != 0 ? "Rev " + Tenths(chipRevision) : std::string());
    char processor[cap::kNameSize + 1];
    CopyField(processor, f + cap::kIopName, cap::kNameSize);
    const std::uint16_t processorRevision = le::get16(f, cap::kIopRevision);
    menu.SetMenuEntryByTag(5, processor, processorRevision != 0 ? "Rev. " + Tenths(processorRevision) : std::string());
    char name[40];
    FormatBuffer(name, "%lX%lX (hex.)", static_cast<unsigned long>(le::get32(f, cap::kWorldWideName)),
                 static_cast<unsigned long>(le::get32(f, cap::kWorldWideName + 4)));
    menu.SetMenuEntryByTag(6, name);
    menu.SetMenuEntryByTag(7, Tenths(f[cap::kAnsiLowest]), Tenths(f[cap::kAnsiHighest]));
    menu.SetMenuEntryByTag(8, JoinCodes(f + cap::kTopologies, kTopologies, 1, [](std::uint32_t v) {
                               return std::string(MyGetMessage(v == fc::kTopologyLoop ? "M1062" : "M1099"));
                           }));
    menu.SetMenuEntryByTag(9, JoinCodes(f + cap::kProtocols, kProtocols, 1, [](std::uint32_t v) {
                               return std::string(MyGetMessage(v == fc::kProtocolScsiFcp ? "M1063" : "M1099"));
                           }));
    menu.SetMenuEntryByTag(10, static_cast<int>(le::get16(f, cap::kFrameSizeLowest)),
                           static_cast<int>(le::get16(f, cap::kFrameSizeHighest)));
    menu.SetMenuEntryByTag(11, JoinCodes(f + cap::kServiceClasses, kServiceClasses, 1,
                                         [](std::uint32_t v) { return std::to_string(v); }));
    // The state record holds one current topology as a 32-bit value, unlike the byte list of
    // supported ones under tag 8.
    menu.SetMenuEntryByTag(14, MyGetMessage(le::get32(s, st::kTopology) == fc::kTopologyLoop ? "M1062" : "M1099"));
    menu.SetMenuEntryByTag(15, static_cast<long>(le::get32(s, st::kAddress)));
    menu.SetMenuEntryByTag(16, static_cast<long>(le::get32(s, st::kLinkSpeed)));
    menu.SetMenuEntryByTag(17, StatusName(le::get32(s, st::kStatus)));
}

}  // namespace

// The text has two independent parts, the port states and the fibre data. Either may be absent,
// and with neither the result is an empty string.
const char* BuildFCDeviceText(const CController& c, const CPhysDrive& d) {
    // The clamp keeps every index below count inside the channel table, whatever count the
    // controller reports.
    const int count = std::clamp(c.GetSummary().channelCount, 0, CController::kChannels);
    char text[kScratchPadSize] = {};
    if (d.GetDeviceType() != di::kTypeIoProcessor && d.HasPortInfo()) {
        const int portB = FirstFibreChannel(c, count) + d.GetPortBOffset();
        const char* portBName = portB < count ? c.GetChannel(portB).name : "???";
        FormatBuffer(text, MyGetMessage("M5031"), c.GetChannel(d.GetChannelIndex()).name,
                     PortStatus(d.IsPortAAvailable()), portBName, PortStatus(d.IsPortBAvailable()));
    }
    if (d.HasFibreData()) {
        char revision[di::kRevisionSize + 1];
        CopyField(revision, d.GetInfo() + di::kRevision, di::kRevisionSize);
        // The line break is needed only when the port part has been written before.
        if (text[0] != '\0') AppendFormat(text, "\n");
        AppendFormat(text, MyGetMessage("M5032"), revision, static_cast<int>(d.GetFrameSize()),
                     static_cast<unsigned long>(d.GetWorldWideNameHigh()),
                     static_cast<unsigned long>(d.GetWorldWideNameLow()));
    }
    // The local array ends with this function, so the caller gets the result of FormatScratch
    // instead.
    return FormatScratch("%s", text);
}

int FCDeviceInfo(CController* controller, CPhysDrive* device) {
    if (controller == nullptr || device == nullptr) return 1;
    device->Refresh();
    MBoxAnyKey(BuildFCDeviceText(*controller, *device), 0, 1);
    return 1;
}

// The result is 1 on every path, so it tells the caller nothing about success. The channel is
// checked against the size of the table, not against the number of channels present.
int DisplayFCInfo(CController* controller, int channel) {
    if (controller == nullptr || channel < 0 || channel >= CController::kChannels) return 1;
    CController& c = *controller;
    // The data is read once on entry, and its result is not tested. Later passes of the loop
    // rebuild the menu from the same channel object without another refresh.
    UnderBusyBox([&] { return c.Refresh(); });
    int last = 0;
    for (;;) {
        CTagMenu menu(&MenuFCInfo, 0);
        FillFibreInformation(menu, c.GetChannel(channel));
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        // Choosing a line only redraws the page with that line selected again; a negative tag is
        // what ends it.
        const int tag = menu.Select(last);
        if (tag < 0) return 1;
        last = tag;
    }
}

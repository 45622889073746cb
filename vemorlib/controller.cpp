/*
 * Builds and holds the picture of one controller: its identity, configuration, channels, cache
 * settings and edition, together with the lists of drive and enclosure objects that belong to it.
 * Refresh clears the cached records and refills them in a fixed order, since later steps depend on
 * the bus class, type code and firmware version found by earlier ones. Identity, configuration and
 * channel information must succeed; several other records are optional and fall back to defaults.
 * Accessors decode the cached bytes. Objects in the lists point back to their controller, so
 * copying and moving must re-point them.
 */
#include <vemorlib/controller.h>

#include <krxlib/krxaddress.h>
#include <krxlib/krxcache.h>
#include <krxlib/krxcontroller.h>
#include <krxlib/krxdevices.h>
#include <krxlib/krxdriver.h>
#include <krxlib/krxenclosures.h>
#include <krxlib/krxhostdrives.h>
#include <krxlib/krxrequest.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/cache_info.h>
#include <rqdx/records/cache_tuning.h>
#include <rqdx/records/channel_records.h>
#include <rqdx/records/cluster_info.h>
#include <rqdx/records/config_block.h>
#include <rqdx/records/controller_info.h>
#include <rqdx/records/controller_summary.h>
#include <rqdx/records/edition_source.h>
#include <rqdx/records/fault_bus.h>
#include <rqdx/records/flash_area.h>
#include <rqdx/records/mode_record.h>
#include <vemorlib/vemor_memory.h>

#include <cstdio>
#include <cstring>
#include <utility>

using namespace ControllerInfoArea;

namespace {

namespace ci = rqdx::controllerinfo;
namespace cr = rqdx::controllerrecord;
namespace es = rqdx::editionsource;

// The driver version record (request kind 5): u32 size, u32 version, text.
constexpr std::size_t kDriverRecordSize = 24;
constexpr std::size_t kDriverRecordVersion = 4;
constexpr std::size_t kDriverRecordText = 8;
constexpr std::size_t kDriverRecordTextSize = 16;

// Bus information as krxGetControllerBusInfo fills it.
constexpr std::size_t kBusCode = 2;
constexpr std::size_t kBusPciLocation = 3;
constexpr std::size_t kBusWordD = 5;
constexpr std::size_t kBusWordA = 11;
constexpr std::size_t kBusWordB = 13;
constexpr std::size_t kBusWordC = 15;

constexpr std::uint8_t kChannelScsi = 2;
constexpr std::uint8_t kChannelFibre = 3;
constexpr std::uint8_t kChannelSata = 4;
// A channel keeps this word when the channel description could not be read, as ReadChannels sets
// it before asking.
constexpr std::uint16_t kChannelWordUnread = 0x806F;

// Firmware minor versions and versions (low 24 bits) the refresh tells apart.
constexpr std::uint8_t kLastMinorWithoutVendor = 18;
// Used with "greater than", so the Fibre class is recognised from minor 21 on, or at any minor
// when access_ is not 0.
constexpr std::uint8_t kLastMinorWithoutFibreClass = 20;
constexpr std::uint8_t kClusterMinor = 30;

// Bus codes of PCI boards of the older classes; 0xFD and 0xFE are told by
// their board code and device family.
struct BusClass {
    std::uint8_t code;
    int busClass;
};
// 0xFE is absent because its class depends on the device family in busWordA. 0xFD has a class
// here, but its sub-type comes from the board table below.
constexpr BusClass kBusClasses[] = {
    {0x06, 34}, {0x26, 34}, {0x36, 34}, {0x46, 34}, {0x56, 34}, {0x66, 35}, {0x76, 35},
    {0x86, 35}, {0x96, 35}, {0xA6, 35}, {0xB6, 35}, {0xC6, 35}, {0xD6, 35}, {0xFD, 36},
};
constexpr std::uint8_t kBusCodeBoard = 0xFD;
constexpr std::uint8_t kBusCodeFamily = 0xFE;
constexpr std::uint8_t kFamilyScsi = 0x61;
constexpr std::uint8_t kFamilyFibre = 0x62;

// Board sub-types by board code, for bus code 0xFD.
struct BoardSubType {
    std::uint32_t boardCode;
    int subType;
};
// Matched against the board code in the controller information, so the sub-type can be told only
// after ReadIdentity has stored that block.
constexpr BoardSubType kBoardSubTypes[] = {{0x27, 3}, {0x25, 6}, {0x28, 7}};

char ChannelLetter(std::uint8_t number) {
    // Letters run out after Z; a controller that numbers beyond gets no letter.
    return number < 26 ? static_cast<char>('A' + number) : '?';
}

// Drops the major number, so versions are compared by the lower three bytes: 0x0120000A becomes
// 0x20000A.
std::uint32_t LowVersion(std::uint32_t version) { return version & 0xFFFFFF; }

}  // namespace

CController::CController() : CThreadList(kThreadRecords) {}

// The object is usable only if number_ is not -1 afterwards. An unsupported firmware version keeps
// the number, because by then the identity has been read and the texts formatted, so the
// controller can still be shown.
CController::CController(int number, int access, const HostInfoBlock& host)
    : CThreadList(kThreadRecords), number_(number), access_(access), host_(host) {
    if (!Refresh() && GetError() != vemorErrFirmwareVersion) number_ = -1;
    progress_ = nullptr;
}

CController::CController(const CController& other) : CThreadList(kThreadRecords) { *this = other; }

CController::CController(CController&& other) noexcept : CThreadList(kThreadRecords) { *this = std::move(other); }

CController::~CController() { ClearObjectLists(); }

// Copies the base parts, the plain fields and then the lists. If a list cannot be copied, the
// lists are emptied and the memory error is set, so a partly filled copy does not remain; the
// plain fields stay copied.
CController& CController::operator=(const CController& other) {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(other);
    CopyFields(other);
    if (!CopyObjectLists(other)) {
        ClearObjectLists();
        SetError(vemorErrNoMemory);
    }
    // This comes last, when the fields and lists of the copy are in place.
    ResumeCopiedThreads();
    return *this;
}

// Moves the thread list and the object lists but copies the plain fields, so the source keeps its
// number and records while its drives go to this object.
CController& CController::operator=(CController&& other) noexcept {
    if (this == &other) return *this;
    CVemorBase::operator=(other);
    CThreadList::operator=(std::move(other));
    // Reading other after the std::move above relies on the move handing over just its CThreadList
    // part; the fields copied here are members of CController itself.
    CopyFields(other);
    builders_ = std::move(other.builders_);
    logDrives_ = std::move(other.logDrives_);
    mirrorDrives_ = std::move(other.mirrorDrives_);
    arrayDrives_ = std::move(other.arrayDrives_);
    hostDrives_ = std::move(other.hostDrives_);
    physDrives_ = std::move(other.physDrives_);
    enclosures_ = std::move(other.enclosures_);
    // The moved objects still point to the source controller; without this they would use it after
    // it is gone.
    AdoptObjects();
    return *this;
}

// Holds the plain fields for both assignments. A new field has to be added here, or copies and
// moves silently lose it; the object lists are handled separately.
void CController::CopyFields(const CController& other) {
    number_ = other.number_;
    access_ = other.access_;
    flags_ = other.flags_;
    logWord_ = other.logWord_;
    configLock_ = other.configLock_;
    exclusiveNesting_ = other.exclusiveNesting_;
    enclosureNesting_ = other.enclosureNesting_;
    summary_ = other.summary_;
    info_ = other.info_;
    faultBus_ = other.faultBus_;
    config_ = other.config_;
    config2_ = other.config2_;
    channels_ = other.channels_;
    std::memcpy(ledDefaults_, other.ledDefaults_, sizeof ledDefaults_);
    host_ = other.host_;
    advCache_ = other.advCache_;
    stats_ = other.stats_;
    hotPlug_ = other.hotPlug_;
    mode_ = other.mode_;
    edition_ = other.edition_;
    progress_ = other.progress_;
    refreshInterval_ = other.refreshInterval_;
    refreshId_ = other.refreshId_;
    statInterval_ = other.statInterval_;
    statId_ = other.statId_;
}

bool CController::CopyObjectLists(const CController& other) {
    // The chain stops at the first list that cannot be assigned, leaving the later ones as they
    // were.
    const bool copied = builders_.Assign(other.builders_) && logDrives_.Assign(other.logDrives_) &&
                        mirrorDrives_.Assign(other.mirrorDrives_) && arrayDrives_.Assign(other.arrayDrives_) &&
                        hostDrives_.Assign(other.hostDrives_) && physDrives_.Assign(other.physDrives_) &&
                        enclosures_.Assign(other.enclosures_);
    // Runs even after a failure, so that objects already copied do not keep pointing to the other
    // controller.
    AdoptObjects();
    return copied;
}

void CController::ClearObjectLists() {
    enclosures_.SetSize(0);
    physDrives_.SetSize(0);
    builders_.SetSize(0);
    logDrives_.SetSize(0);
    mirrorDrives_.SetSize(0);
    arrayDrives_.SetSize(0);
    hostDrives_.SetSize(0);
}

// Must run after every change that brings objects in from another controller. A new kind of object
// list needs its loop here, as well as in the copy, move and clear code.
void CController::AdoptObjects() {
    for (CLogDriveBuilder& o : builders_) o.SetController(this);
    for (CLogDrive& o : logDrives_) o.SetController(this);
    for (CMirrorDrive& o : mirrorDrives_) o.SetController(this);
    for (CArrayDrive& o : arrayDrives_) o.SetController(this);
    for (CHostDrive& o : hostDrives_) o.SetController(this);
    for (CPhysDrive& o : physDrives_) o.SetController(this);
    for (CEnclosure& o : enclosures_) o.SetController(this);
}

// Resets what a refresh reads anew. The number, access, host information and object lists are left
// alone, so Refresh can still address the controller and the drives survive it.
void CController::Clear() {
    summary_ = ControllerSummary();
    info_.fill(0);
    faultBus_ = ControllerFaultBus();
    config_.fill(0);
    config2_.fill(0);
    advCache_.fill(0);
    channels_.fill(ControllerChannel());
    hotPlug_ = ControllerHotPlug();
    progress_ = nullptr;
}

// ---- the refresh, in the order the controller is asked -------------------

bool CController::Refresh() {
    Clear();
    const std::uint16_t controller = Address();
    // Identity comes first: the firmware check, the version-dependent requests and the default
    // channel type all rest on it.
    if (!ReadIdentity(controller)) return false;
    // Done before the firmware check, so that an unsupported controller still has its type name,
    // location and version text.
    FormatTexts();
    if (!IsFirmwareSupported()) return Fail(vemorErrFirmwareVersion);
    if (!ReadControllerRecord(controller) || !ReadConfiguration(controller)) return false;
    // This step returns no result, like the fault bus, mode and edition steps below: a controller
    // that does not answer them still refreshes successfully.
    ReadLogWord(controller);
    if (!ReadChannels(controller)) return false;
    if (!ReadAdvCache(controller)) return false;
    ReadFaultBus(controller);
    ReadModeRecord(controller);
    ReadEdition(controller);
    SetError(krxSuccess);
    return true;
}

// Driver, cache information, bus, summary and controller information:
// what names the controller, up to the level check.
bool CController::ReadIdentity(std::uint16_t controller) {
    std::uint16_t version = 0;
    if (!Keep(krxGetDriverVersion(controller, &version))) return false;
    // The sign test refuses 0 and values with the top bit set, such as 0x8001, even though the
    // request succeeded.
    if (static_cast<std::int16_t>(version) <= 0) return Fail(vemorErrDriverVersion);
    if (!Keep(krxGetDriverVersion(controller, &version))) return false;
    summary_.driverVersion = version;

    std::uint8_t driverFlag = 0;
    if (krxDriverRequest_4(&driverFlag) == krxSuccess && driverFlag != 0) flags_ |= kFlagDriver4;

    std::uint8_t driver[kDriverRecordSize] = {};
    // The record carries its own size in the first field, so it has to be set before the request.
    le::put32(driver, 0, kDriverRecordSize);
    if (krxGetDriverVersionText(controller, driver) == krxSuccess) {
        le::getText(summary_.driverText, sizeof summary_.driverText, driver, kDriverRecordText,
                    kDriverRecordTextSize);
        summary_.driverVersionNumber = le::get32(driver, kDriverRecordVersion);
    } else {
        // Fallback when the driver gives no text: the high byte is the major and the low byte the
        // minor number, so 0x010B becomes "1.11".
        std::snprintf(summary_.driverText, sizeof summary_.driverText, "%d.%02d", version >> 8, version & 0xFF);
    }

    std::uint8_t cache[krxCacheInfoSize] = {};
    le::put16(cache, 0, controller);
    if (!Keep(krxGetCacheInfo(controller, krxObjectController, cache))) return false;
    summary_.firmwareLevel = le::get16(cache, rqdx::cacheinfo::kFirmwareLevel);
    // The raw bytes are kept as well as the decoded level, so that accessors can read other cache
    // fields later.
    std::memcpy(info_.data() + kCacheInfo, cache, kCacheInfoSize);

    std::uint8_t bus[krxBusInfoLayout::kSize] = {};
    le::put16(bus, krxBusInfoLayout::kController, controller);
    if (!Keep(krxGetControllerBusInfo(bus))) return false;
    summary_.busCode = le::get8(bus, kBusCode);
    summary_.pciLocation = le::get16(bus, kBusPciLocation);
    summary_.busWordD = le::get16(bus, kBusWordD);
    summary_.busWordA = le::get16(bus, kBusWordA);
    summary_.busWordB = le::get16(bus, kBusWordB);
    summary_.busWordC = le::get16(bus, kBusWordC);

    std::uint8_t raid[rqdx::summary::kSize] = {};
    if (!Keep(krxCmd_0x15(controller, krxObjectController, raid))) return false;
    summary_.typeCode = raid[rqdx::summary::kTypeCode];
    summary_.summaryByte2 = raid[rqdx::summary::kRaid1];
    summary_.summaryByte1 = raid[rqdx::summary::kRaid0];
    summary_.summaryByte0 = raid[rqdx::summary::kChaining];

    // An unknown bus class ends the refresh before the controller information is requested.
    if (GetBusType(kBusWhat) == kBusUnknown) return Fail(vemorErrUnknownController);

    std::uint8_t* info = info_.data() + kControllerInfo;
    if (!Keep(krxGetControllerInfo(controller, info))) return false;
    // The type code is replaced only if three things agree: the RAID 0 type, a firmware level with
    // high byte 2 (0x0210, for example) and a forced type in the information block.
    if (summary_.typeCode == rqdx::summary::kTypeRaid0 && (summary_.firmwareLevel >> 8) == 2 &&
        info[ci::kForcedType] != 0)
        summary_.typeCode = rqdx::summary::kForcedType;
    return ReadChannelCount(controller, info);
}

// Starts from the count in the information block. Supported firmware is also asked for a channel
// description, whose count wins if the request succeeds; a failure there keeps the first count and
// is not an error.
bool CController::ReadChannelCount(std::uint16_t controller, const std::uint8_t* info) {
    summary_.channelCount = info[ci::kChannelCount];
    if (IsFirmwareSupported()) {
        namespace d = rqdx::channels::description;
        std::uint8_t request[d::kCountFormSize] = {};
        le::put32(request, d::kSelector, d::kSelectorValue);
        if (krxGetChannelDescription(controller, request, sizeof request) == krxSuccess)
            summary_.channelCount = request[d::kChannelCount];
        summary_.idsPerChannel = kIdsPerChannel;
    }
    // The table has room for kChannels, whatever the controller counts.
    if (summary_.channelCount > kChannels) summary_.channelCount = kChannels;
    SetError(krxSuccess);
    return true;
}

void CController::FormatTexts() {
    const std::uint8_t* info = info_.data() + kControllerInfo;
    le::getText(summary_.typeName, sizeof summary_.typeName, info, ci::kTypeName, ci::kTypeNameSize);
    // The location word holds the bus in its high byte and the device in bits 3 to 7, so 0x0218
    // gives "[PCI 2/3]".
    if (GetBusType(kBusWhat) == kBusPci)
        std::snprintf(summary_.busLocation, sizeof summary_.busLocation, "[PCI %d/%d]", summary_.pciLocation >> 8,
                      (summary_.pciLocation >> 3) & 0x1F);
    // Three numbers of up to three digits and a build number of up to eight
    // make 21 characters; the field keeps what fits.
    const std::uint32_t version = GetFirmwareVersion();
    const char kind = (summary_.typeCode & rqdx::summary::kRaidFirmware) != 0 ? 'R' : 'N';
    char text[48];
    // Bits 8 to 15 of the version are not shown. Version 0x0120000A with build 7 and RAID firmware
    // gives "1.32.10-R007"; the build is hexadecimal with at least three digits.
    std::snprintf(text, sizeof text, "%u.%02u.%02u-%c%03X", static_cast<unsigned>(version >> 24),
                  static_cast<unsigned>((version >> 16) & 0xFF), static_cast<unsigned>(version & 0xFF), kind,
                  static_cast<unsigned>(le::get32(info, ci::kFirmwareBuild)));
    le::putText(summary_.firmwareText, 0, sizeof summary_.firmwareText, text);
}

bool CController::ReadControllerRecord(std::uint16_t controller) {
    std::uint8_t record[cr::kSize] = {};
    // The length and query values are part of the request and must be in the record before the
    // call; the answer comes back in the same buffer.
    le::put16(record, cr::kLength, cr::kSize);
    le::put32(record, cr::kFlashQuery, cr::kFlashQueryValue);
    le::put32(record, cr::kVersionQuery, cr::kVersionQueryValue);
    le::put8(record, cr::kFamilyQuery, cr::kNoFamily);
    if (!Keep(krxCmd_0x5F(controller, record))) return false;
    // On firmware minors up to 18 the vendor field is blanked, so ReadEdition finds an empty
    // vendor there and not whatever the record held.
    if (GetFirmwareMinor() <= kLastMinorWithoutVendor) std::memset(record + cr::kVendor, 0, cr::kVendorSize);
    std::memcpy(info_.data() + kControllerRecord, record, cr::kSize);
    return true;
}

bool CController::ReadConfiguration(std::uint16_t controller) {
    namespace cb = rqdx::configblock;
    namespace fa = rqdx::flasharea;
    // Both configuration blocks need the same header before their request. The room for second
    // options is announced only from the firmware that has them.
    auto prepare = [this](std::uint8_t* block) {
        le::put32(block, cb::kLength, cb::kSize);
        le::put32(block, cb::kVersion, cb::kVersionQuery);
        if (LowVersion(GetFirmwareVersion()) >= cb::kSecondOptionFirmware)
            le::put8(block, cb::kSecondOptionCount, cb::kSecondOptionRoom);
    };
    std::uint8_t* block1 = config_.data() + ControllerConfigArea::kBlock;
    prepare(block1);
    if (!Keep(krxGetControllerConfig(controller, block1))) return false;
    prepare(config2_.data());
    if (!Keep(krxGetControllerConfig2(controller, config2_.data()))) return false;

    std::uint8_t* area1 = config_.data() + ControllerConfigArea::kFlashArea1;
    le::put8(area1, fa::kSelector, fa::kFirmwareArea);
    if (!Keep(krxCmd_0x4E(controller, area1))) return false;
    // Not every board has a second area.
    std::uint8_t* area2 = config_.data() + ControllerConfigArea::kFlashArea2;
    // The request fills the area in place, so on a failure the whole area is zeroed, including the
    // selector just written, and no half-filled area remains.
    le::put8(area2, fa::kSelector, fa::kSecondArea);
    if (krxCmd_0x4E(controller, area2) != krxSuccess) std::memset(area2, 0, fa::kSize);
    SetError(krxSuccess);
    return true;
}

void CController::ReadLogWord(std::uint16_t controller) {
    std::uint8_t word[4] = {};
    // A log word of 0 also stands for a failed request; the refresh goes on either way.
    logWord_ = krxCmd_0x2000002F(controller, word) == krxSuccess ? le::get32(word, 0) : 0;
    SetError(krxSuccess);
}

// The channel information of every channel, the channel description with
// the channels' addresses and kinds, their names and the Fibre Channel records.
bool CController::ReadChannels(std::uint16_t controller) {
    for (int n = 0; n < summary_.channelCount; ++n) {
        ControllerChannel& ch = channels_[static_cast<std::size_t>(n)];
        // The channel number selects which channel the request answers for. One channel that fails
        // ends the whole refresh.
        ch.info[rqdx::channelinfo::kChannel] = static_cast<std::uint8_t>(n);
        if (!Keep(krxGetChannelInfo(controller, ch.info.data()))) return false;
    }
    // These defaults are set before the channel list is read, so a controller that gives no
    // description still has usable channels, Fibre Channel or SCSI by its bus class.
    const std::uint8_t defaultType = GetBusType(kBusClass) == kBusFibre ? kChannelFibre : kChannelScsi;
    for (int n = 0; n < summary_.channelCount; ++n) {
        ControllerChannel& ch = channels_[static_cast<std::size_t>(n)];
        ch.address = krxChannelEntryLayout::kFallbackAddress;
        ch.type = defaultType;
        ch.number = static_cast<std::uint8_t>(n);
        ch.word = kChannelWordUnread;
    }
    if (!ReadChannelList(controller)) return false;
    NameChannels(controller);
    return true;
}

bool CController::ReadChannelList(std::uint16_t controller) {
    namespace d = rqdx::channels::description;
    namespace e = rqdx::channels::entry;
    const auto count = static_cast<std::size_t>(summary_.channelCount);
    // With no channel the request would ask for the channels 0 to 255.
    if (count == 0) return true;
    // The buffer holds the header and one entry for each channel, so its size follows the count,
    // which ReadChannelCount has already limited to the table.
    const std::size_t size = d::listSize(count);
    auto* request = static_cast<std::uint8_t*>(VemorAllocate(size));
    if (!request) return Fail(vemorErrNoMemory);
    std::memset(request, 0, size);
    le::put32(request, d::kSelector, d::kSelectorValue);
    le::put8(request, d::kEntryCount, static_cast<std::uint8_t>(count));
    le::put8(request, d::kFirst, 0);
    // The range is inclusive: 4 channels are asked for as 0 to 3.
    le::put8(request, d::kLast, static_cast<std::uint8_t>(count - 1));
    le::put32(request, d::kEntriesAt, d::kEntries);
    // If the request fails, the loop is skipped and the defaults from ReadChannels stay. The error
    // is reset below, so the method fails only when memory runs out.
    if (Keep(krxGetChannelDescription(controller, request, static_cast<std::uint16_t>(size)))) {
        for (std::size_t n = 0; n < count; ++n) {
            const std::size_t at = d::kEntries + e::kSize * n;
            ControllerChannel& ch = channels_[n];
            ch.address = le::get32(request, at + e::kAddress);
            ch.type = le::get8(request, at + e::kType);
            ch.number = le::get8(request, at + e::kNumber);
            ch.word = le::get16(request, at + e::kWord);
        }
    }
    // Reached on success and failure alike, so the buffer is freed on both paths.
    VemorFree(request);
    SetError(krxSuccess);
    return true;
}

// Needs the type, number and address from ReadChannelList, or their defaults. The letter follows
// the number the controller reports, not the position in the table.
void CController::NameChannels(std::uint16_t controller) {
    namespace fc = rqdx::fibrechannel;
    for (int n = 0; n < summary_.channelCount; ++n) {
        ControllerChannel& ch = channels_[static_cast<std::size_t>(n)];
        const char letter = ChannelLetter(ch.number);
        if (ch.type == kChannelFibre) {
            std::snprintf(ch.name, sizeof ch.name, "FCAL-%c", letter);
            const std::uint32_t object = krxChannelObject(ch.address);
            le::put32(ch.fibre.data(), fc::capabilities::kChannel, ch.number);
            // A failed request overwrites the channel field with kUnread, which is how a reader
            // tells an unread record from one filled for that channel.
            if (krxCmd_0x20000080(controller, object, ch.fibre.data()) != krxSuccess)
                le::put32(ch.fibre.data(), fc::capabilities::kChannel, fc::kUnread);
            le::put32(ch.fibreState.data(), fc::state::kChannel, ch.number);
            if (krxCmd_0x20000081(controller, object, ch.fibreState.data()) != krxSuccess)
                le::put32(ch.fibreState.data(), fc::state::kChannel, fc::kUnread);
        } else if (ch.type == kChannelSata) {
            // SATA channels carry no letter, so several of them share the same name.
            std::snprintf(ch.name, sizeof ch.name, "SATA");
        } else {
            std::snprintf(ch.name, sizeof ch.name, "SCSI-%c", letter);
        }
    }
    SetError(krxSuccess);
}

bool CController::ReadAdvCache(std::uint16_t controller) {
    // The selector depends on the type code, so this has to run after ReadIdentity. A failed
    // request here does end the refresh.
    advCache_[rqdx::cachetuning::kSelector] = summary_.typeCode != 0 ? rqdx::cachetuning::kSetOffset : 0;
    return Keep(krxGetAdvCacheConfig(controller, advCache_.data()));
}

void CController::ReadFaultBus(std::uint16_t controller) {
    namespace fb = rqdx::faultbus;
    std::uint8_t record[fb::kSize] = {};
    le::put32(record, fb::kAddress, fb::kAllNonIntelligent);
    // On a failure the counts stay as Clear left them.
    if (krxCmd_0x20023(controller, record) == krxSuccess) {
        faultBus_.enclosures = le::get32(record, fb::kEnclosureCount);
        faultBus_.channels = le::get32(record, fb::kChannelCount);
    }
    SetError(krxSuccess);
}

void CController::ReadModeRecord(std::uint16_t controller) {
    namespace mr = rqdx::moderecord;
    std::uint8_t record[mr::kSize] = {};
    le::put32(record, mr::kSelector, mr::kSelectorValue);
    if (krxCmd_0x6E(controller, record, sizeof record) == krxSuccess) {
        // Only the mode word and the flags are taken over; the rest of the answer is dropped.
        le::put32(mode_.data(), mr::kModeWord, le::get32(record, mr::kModeWord));
        mode_[mr::kFlags] = record[mr::kFlags];
    } else {
        le::put32(mode_.data(), mr::kModeWord, 0);
    }
    SetError(krxSuccess);
}

// The controller's own edition when it reports a full record; else the
// maker's or the branded firm's built-in one, by the controller record's vendor.
void CController::ReadEdition(std::uint16_t controller) {
    std::array<std::uint8_t, es::kSize> source{};
    le::put32(source.data(), es::kRequest, es::kRequestValue);
    le::put32(source.data(), es::kWanted, es::kSize);
    // A successful request is not enough: the controller must also report at least the full record
    // size, or the built-in edition is used.
    if (krxCmd_0x84(controller, source.data()) == krxSuccess && le::get32(source.data(), es::kFilled) >= es::kSize) {
        // Each buffer has one byte more than its field, so a field filled to the end still gets a
        // terminator.
        char vendor[es::kVendorSize + 1];
        char title[es::kTitleSize + 1];
        char product[es::kProductSize + 1];
        le::getText(vendor, sizeof vendor, source.data(), es::kVendor, es::kVendorSize);
        le::getText(title, sizeof title, source.data(), es::kTitle, es::kTitleSize);
        le::getText(product, sizeof product, source.data(), es::kProduct, es::kProductSize);
        TrimTrailingBlanks(vendor);
        TrimTrailingBlanks(title);
        TrimTrailingBlanks(product);
        // The two sizes include two terminators; one of these bytes serves as the blank between
        // the words. A longer vendor and product line is cut by snprintf.
        char line[sizeof vendor + sizeof title];
        std::snprintf(line, sizeof line, "%s %s", vendor, title);
        edition_.SetTitle(line);
        std::snprintf(line, sizeof line, "%s %s", vendor, product);
        edition_.SetProduct(line);
        edition_.SetVendor(vendor);
        const bool maker = le::get32(source.data(), es::kEditionId) == es::kMakerEditionId;
        // The notice comes from a built-in record even here; the edition number just chooses which
        // one.
        edition_.SetNotice((maker ? EditionMakerRecord() : EditionBrandedRecord()).GetNotice());
    } else {
        const std::uint8_t* record = info_.data() + kControllerRecord;
        char vendor[cr::kVendorSize + 1];
        le::getText(vendor, sizeof vendor, record, cr::kVendor, cr::kVendorSize);
        edition_ = std::strcmp(vendor, EditionMakerRecord().GetVendor()) == 0 ? EditionMakerRecord()
                                                                                : EditionBrandedRecord();
    }
    SetError(krxSuccess);
}

// ---- classification and the requests outside the refresh ----------------

int CController::GetBusType(int what) const {
    const std::uint8_t code = summary_.busCode;
    if (what == kBusSubType) {
        if (code == kBusCodeFamily) return (summary_.busWordA >> 4) & 7;
        if (code == kBusCodeBoard) {
            const std::uint32_t board = le::get32(info_.data(), kControllerInfo + ci::kBoardCode);
            for (const BoardSubType& b : kBoardSubTypes)
                if (b.boardCode == board) return b.subType;
            // A board missing from the table yields -1, whereas other bus codes yield kBusUnknown.
            return -1;
        }
        return kBusUnknown;
    }
    if (what != kBusWhat && what != kBusClass) return kBusUnknown;
    int busClass = kBusUnknown;
    if (code == kBusCodeFamily) {
        const auto family = static_cast<std::uint8_t>(summary_.busWordA >> 8);
        if (family == kFamilyScsi) busClass = 36;
        // Early firmware on these boards was not told apart by the driver.
        if (family == kFamilyFibre && (access_ != 0 || GetFirmwareMinor() > kLastMinorWithoutFibreClass))
            busClass = kBusFibre;
    } else {
        for (const BusClass& b : kBusClasses)
            if (b.code == code) busClass = b.busClass;
    }
    if (busClass == kBusUnknown) return kBusUnknown;
    // A known class means a PCI board, so kBusWhat returns kBusPci for each of them.
    return what == kBusWhat ? kBusPci : busClass;
}

bool CController::SetAudibleAlarm(bool on) {
    std::uint8_t state = on ? 1 : 0;
    return Keep(krxSetAlarmState(Address(), &state));
}

bool CController::GetAudibleAlarm(int* on) {
    if (!on) return Fail(vemorErrInvalidParameter);
    std::uint8_t state = 0;
    // The caller's variable is written only after success, so it keeps its old value when the
    // request fails.
    if (!Keep(krxGetAlarmState(Address(), &state))) return false;
    *on = state != 0;
    return true;
}

bool CController::IsClusterCapable() {
    namespace cl = rqdx::clusterinfo;
    // Older firmware is answered without a request. False can thus mean "not capable" or "request
    // failed"; only the second goes through Keep.
    if (GetFirmwareMinor() < kClusterMinor) return false;
    std::uint8_t info[cl::kSize] = {};
    if (!Keep(krxGetClusterInfo(Address(), cl::kWholeController, info))) return false;
    return (info[cl::kFlags] & cl::kClusterCapable) != 0;
}

// ---- accessors -----------------------------------------------------------

const std::uint8_t* CController::GetFlashArea(int selector) const {
    return config_.data() + (selector == rqdx::flasharea::kSecondArea ? ControllerConfigArea::kFlashArea2
                                                                       : ControllerConfigArea::kFlashArea1);
}

// Decoded from the cached information block, so it is 0 after Clear until ReadIdentity has read
// that block.
std::uint32_t CController::GetFirmwareVersion() const {
    return le::get32(info_.data(), kControllerInfo + ci::kFirmwareVersion);
}

bool CController::IsFirmwareSupported() const {
    // Both ends of a range belong to it, and a level between two ranges is not supported.
    for (const auto& range : kLevelRanges)
        if (summary_.firmwareLevel >= range[0] && summary_.firmwareLevel <= range[1]) return true;
    return false;
}

bool CController::HasFeatureBits() const {
    const std::uint32_t bits = le::get32(info_.data(), kControllerRecord + cr::kFeatureBits);
    // The whole mask must be set; a controller with just some of these bits does not qualify.
    return (bits & cr::kClusterFeatures) == cr::kClusterFeatures;
}

bool CController::HasBbu() const {
    // The presence byte counts only from the firmware given by kBbuFirmware; on older versions the
    // answer is false whatever the byte holds.
    return LowVersion(GetFirmwareVersion()) >= kBbuFirmware &&
           le::get8(info_.data(), kControllerRecord + cr::kBbuPresent) != 0;
}

// ---- text helpers ----------------------------------------------------------

void TrimTrailingBlanks(char* text) {
    if (!text) return;
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
}

// Writes the digits from the lowest up and then reverses them into out, so 255 in base 16 gives
// "ff". The caller's buffer needs up to 21 bytes: 20 digits for the largest value in base 10, and
// the terminator.
char* ULongLongToString(std::uint64_t value, char* out, int base) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // Bases below 10 would need more digits than the 20-character buffer holds, and those above 16
    // have no digit characters; both fall back to 10.
    if (base < 10 || base > 16) base = 10;
    char reversed[20];
    int n = 0;
    // The body runs once before the test, so that 0 gives "0" and not an empty text.
    do {
        reversed[n++] = kDigits[value % static_cast<unsigned>(base)];
        value /= static_cast<unsigned>(base);
    } while (value != 0);
    for (int i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
    out[n] = '\0';
    return out;
}

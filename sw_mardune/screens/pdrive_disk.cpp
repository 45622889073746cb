// One disk: its menu, the transfer-parameter dialogs of parallel SCSI,
// SATA and Fibre Channel disks (which also initialise a disk), the
// advanced configuration of domain validation and the surface check.
#include <vector>

#include <rqdx/records/device_info.h>
#include <vemorlib/array_drive.h>
#include <vemorlib/controller.h>

#include "error_display.h"
#include "faultbus.h"
#include "messages.h"
#include "my_menu.h"
#include "pdrive.h"
#include "progress_watch.h"

namespace di = rqdx::deviceinfo;

namespace {

// Up to minor version 18 one bit switches both caches; from 19 on each cache has its own.
constexpr std::uint8_t kLastMinorWithOneCacheBit = 18;
constexpr std::uint8_t kTransferWide = 0x10;
constexpr std::uint8_t kTransferDt = 0x20;
// 0x31 holds the wide bit 0x10, the DT bit 0x20 and 0x01; 0x11 is the same without the DT bit.
constexpr std::uint8_t kSendFast = 0x31;   // buses of speed class 8 and above
constexpr std::uint8_t kSendOther = 0x11;
// The cache bits as the set request takes them, and as the device reports them.
constexpr std::uint8_t kSetReadCache = 0x10;
constexpr std::uint8_t kSetWriteCache = 0x04;
// A reported value must not be sent back as it is: the read cache is 0x20 in a report but 0x10 in
// a request, and the write cache 0x08 but 0x04.
constexpr std::uint8_t kReadCacheBit = 0x20;
constexpr std::uint8_t kWriteCacheBit = 0x08;
constexpr std::uint8_t kOneCacheBit = 0x01;
constexpr std::uint32_t kCheckStopped = 0x400;
// Put into the state before each surface check request. It is not 0, so a state that was never
// filled in cannot pass for a good result.
constexpr std::uint32_t kCheckPreset = 1;
constexpr std::uint32_t kHighVersionU320 = 0x260003;
constexpr const char* kAdvancedFooter = " F4: Advanced Configuration ";

bool SplitCacheBits(const CController& c) { return c.GetFirmwareMinor() > kLastMinorWithOneCacheBit; }

const char* EnDis(int value) { return ValueText(MenuEnDis, value != 0 ? 1 : 0); }
const char* OnOff(int value) { return ValueText(MenuOnOff, value != 0 ? 1 : 0); }

// ---- the disk menu ----

std::vector<int> DisabledDiskTags(const CPhysDrive& d) {
    // Collects the tags to switch off, rule by rule; the bare numbers are DiskMenuTag values.
    // Rules overlap, so a tag may be in the list twice.
    std::vector<int> off;
    auto disable = [&](std::initializer_list<int> tags) { off.insert(off.end(), tags); };
    if (d.GetDeviceType() != di::kTypeDisk) disable({0, 2, 3, 4, 5, 6});
    if (d.GetEnclosureLink() == 0) disable({kDiskEnclosureStatus, kDiskSlotConfiguration});
    // A removable disk offers either lock or unlock, by the state of its medium. While the medium
    // is unlocked, the parameters, the surface check, the defects and the deinitialisation are off
    // as well.
    if (d.IsRemovable()) {
        if (d.IsMediumUnlocked())
            disable({0, 2, 3, 4, kDiskUnlock});
        else
            disable({kDiskLock});
    } else {
        disable({kDiskLock, kDiskUnlock});
        if (!d.IsReady()) disable({0, 2, 3, 4});
    }
    // A disk that belongs to a logical drive or is write-protected keeps its parameters and defect
    // entries, but must not be checked or deinitialised from here.
    if (d.GetLogicalDrive() != CPhysDrive::kNoLogicalDrive || d.IsWriteProtected())
        disable({kDiskCheckSurface, kDiskDeinitialize});
    if (!d.IsInitialized()) disable({kDiskDeinitialize});
    return off;
}

void ShowDefects(CPhysDrive& d) {
    const auto grown = static_cast<long>(d.GetErrorCount8(0));
    const auto primary = static_cast<long>(d.GetErrorCount16(0));
    MBoxAnyKey(FormatMessageText("M5000", grown, primary, static_cast<unsigned long>(d.GetLastStatus())), 0, 1);
}

// ---- the parameter dialogs ----

// What a dialog edits: working copies of the device's values.
struct DiskValues {
    // The switches are int and hold 0 or 1, because SelectEntry edits them through an int pointer.
    int synchronous = 0;
    int disconnect = 0;
    int readCache = 0;
    int writeCache = 0;
    int taggedQueues = 0;
    // Held in thousandths of the unit shown: 12500 appears as 12 and 5 tenths.
    std::uint32_t rate = 0;
    std::uint32_t flags = 0;
};

// Reported values are reduced to 0 or 1. With one cache bit both cache fields start out equal, and
// the SCSI dialog keeps them so.
DiskValues ValuesOf(const CController& c, const CPhysDrive& d) {
    DiskValues v;
    v.synchronous = d.GetSynchronous() != 0;
    v.disconnect = d.GetDisconnect() != 0;
    v.taggedQueues = d.GetTaggedQueues() != 0;
    const std::uint8_t cache = d.GetCacheBits();
    if (SplitCacheBits(c)) {
        v.readCache = (cache & kReadCacheBit) != 0;
        v.writeCache = (cache & kWriteCacheBit) != 0;
    } else {
        v.readCache = v.writeCache = (cache & kOneCacheBit) != 0;
    }
    v.rate = d.GetTransferRate();
    v.flags = d.GetDeviceFlags();
    return v;
}

std::uint8_t CacheBitsToSend(const CController& c, const DiskValues& v) {
    // With one cache bit only readCache is looked at, so the caller must have kept writeCache
    // equal to it. With split bits, read on and write off gives 0x10.
    if (!SplitCacheBits(c)) return v.readCache ? kOneCacheBit : 0;
    return static_cast<std::uint8_t>((v.readCache ? kSetReadCache : 0) | (v.writeCache ? kSetWriteCache : 0));
}

bool WriteCacheFixed(const DiskValues& v) { return (v.flags & CPhysDrive::kFlagWriteCacheFixed) != 0; }

// Leaving a dialog: an initialised disk is saved only after changes and a
// yes; a disk that is not initialised is always asked for its initialisation.
bool ShouldSave(const CPhysDrive& d, bool changed) {
    // The question comes only when something changed, since && stops at false; an unchanged disk
    // is left without a prompt.
    if (d.IsInitialized()) return changed && MBoxYesNo(MyGetMessage("M3001"), 0);
    return MBoxYesNo(MyGetMessage("M3002"), 0) != 0;
}

// An initialised disk keeps the format it has; only a new one gets the current format.
std::uint8_t FormatToSend(const CPhysDrive& d) { return d.IsInitialized() ? d.GetFormat() : di::kFormatCurrent; }

void Save(CPhysDrive& d, const PhysDriveParams& params) {
    if (!UnderBusyBox([&] { return d.SetParameters(params); })) Error(d.GetError());
}

// A parallel SCSI bus's speed class: its rate menu (null: the controller
// sets the parameters itself), the transfer flags it enables and its footer.
struct BusRule {
    const TagMenuDef* rates;
    std::uint8_t setFlags;
    std::uint8_t clearFlags;
    bool automatic;
    bool advanced;  // F2/F4 open the advanced configuration
};

// Kinds 10 to 12 have no rate menu and are marked automatic, and only 8 and 9 open the advanced
// configuration. A kind without a case gets the narrow rates with the wide and DT bits cleared.
BusRule RuleOfBus(std::uint8_t bus) {
    switch (bus) {
        case 4: return {&MenuSyRateUorW, kTransferWide, kTransferDt, false, false};
        case 5: return {&MenuSyRateUorW, 0, kTransferWide | kTransferDt, false, false};
        case 6: return {&MenuSyRateUW, kTransferWide, kTransferDt, false, false};
        case 7: return {&MenuSyRateU2W, kTransferWide, kTransferDt, false, false};
        case 8:
        case 9: return {&MenuSyRateU3W, kTransferWide | kTransferDt, 0, false, true};
        case 10:
        case 11:
        case 12: return {nullptr, 0, 0, true, false};
        default: return {&MenuSyRateN, 0, kTransferWide | kTransferDt, false, false};
    }
}

void ShowAutomaticParameters(const CController& c, std::uint8_t bus) {
    // The limit itself does not count: bus 11 with version 0x260004 shows "M5083", but with
    // 0x260003 "M5069". Bus 10 shows "M5069" at any version.
    const bool u320 = (bus == 11 || bus == 12) && (c.GetFirmwareVersion() & 0xFFFFFF) > kHighVersionU320;
    MBoxAnyKey(MyGetMessage(u320 ? "M5083" : "M5069"), 0, 1);
}

}  // namespace

static CEnclosure* EnclosureOf(CController& c, const CPhysDrive& d) {
    const int e = d.GetEnclosureIndex();
    return e >= 0 && e < c.GetEnclosures().Count() ? &c.GetEnclosures()[e] : nullptr;
}

// Uses the same list of disabled tags as ConfigureDisk, so the answer agrees with the menu the
// operator sees.
bool DiskMenuEntryEnabled(const CPhysDrive& device, int tag) {
    for (int off : DisabledDiskTags(device))
        if (off == tag) return false;
    return true;
}

// Runs one menu choice and returns; the caller has to call it again for another action. Leaving
// the menu matches no case and does nothing.
int ConfigureDisk(CController* controller, CPhysDrive* device) {
    if (controller == nullptr || device == nullptr) return 1;
    CController& c = *controller;
    CPhysDrive& d = *device;
    CTagMenu menu(&MenuConfDisk, 0);
    for (int tag : DisabledDiskTags(d)) menu.DisableEntry(tag);
    if (!menu.IsValid() || !menu.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    switch (menu.Select(kDiskParameters)) {
        case kDiskParameters: {
            const int channel = d.GetChannelIndex();
            if (c.IsFibreChannel(channel))
                InitializeDiskFC(&d);
            else if (c.IsSataChannel(channel))
                InitializeDiskATA(&c, &d);
            else
                InitializeDisk(&c, &d);
            break;
        }
        case kDiskCheckSurface:
            if (MBoxYesNo(MyGetMessage("M3004"), 1)) CheckSurface(&d);
            break;
        case kDiskDefects:
            ShowDefects(d);
            break;
        case kDiskDeinitialize:
            // The question stands first in the condition, so a "no" neither touches the disk nor
            // shows an error.
            if (MBoxYesNo(MyGetMessage("M3005"), 0) && !d.Deinitialize()) Error(d.GetError());
            break;
        case kDiskLock:
            if (!UnderBusyBox([&] { return d.Lock(); })) Error(d.GetError());
            break;
        case kDiskUnlock:
            if (!UnderBusyBox([&] { return d.Unlock(); })) Error(d.GetError());
            break;
        case kDiskEnclosureStatus:
            if (CEnclosure* e = EnclosureOf(c, d)) SafteEnclosureStatus(e);
            break;
        case kDiskSlotConfiguration:
            // The rescan makes the device objects anew: d is not used after it.
            if (CEnclosure* e = EnclosureOf(c, d); e != nullptr && SafteSlotConfig(&c, e))
                UnderBusyBox([&] { return c.RefreshPhysDrives(); });
            break;
        default:
            break;
    }
    return 1;
}

int InitializeDisk(CController* controller, CPhysDrive* device) {
    if (controller == nullptr || device == nullptr) return 1;
    CController& c = *controller;
    CPhysDrive& d = *device;
    const std::uint8_t bus = c.GetChannel(d.GetChannelIndex()).GetBusKind();
    const BusRule rule = RuleOfBus(bus);
    DiskValues v = ValuesOf(c, d);
    // The bus rule corrects the reported bits: on bus 7, 0x20 becomes (0x20 | 0x10) & ~0x20 =
    // 0x10. The result only decides whether the cache and queue entries are offered; the request
    // gets its own constant below.
    const std::uint8_t transferFlags =
        rule.automatic ? d.GetTransferFlags()
                       : static_cast<std::uint8_t>((d.GetTransferFlags() | rule.setFlags) & ~rule.clearFlags);
    // Domain validation is carried over only from an initialised disk. A new one starts with it
    // off, until the operator turns it on in the advanced configuration.
    if (d.GetInitialized() != 1) v.flags &= ~CPhysDrive::kFlagsDomainValidation;
    const bool cacheOffered = transferFlags != 0 && d.SupportsSettings();
    static const int kHotKeys[] = {kF4, kF2, -1};
    bool changed = false;
    int last = 0;
    for (;;) {
        // MenuInitDisk is a shared record, so its footer has to be set before the menu is built
        // from it.
        MenuInitDisk.footer = rule.advanced ? kAdvancedFooter : nullptr;
        CTagMenu menu(&MenuInitDisk, 0);
        menu.SetMenuEntryByTag(0, EnDis(v.synchronous));
        menu.SetMenuEntryByTag(1, static_cast<long>(v.rate / 1000), static_cast<long>(v.rate % 1000 / 100));
        menu.SetMenuEntryByTag(2, EnDis(v.disconnect));
        menu.SetMenuEntryByTag(3, OnOff(v.readCache));
        menu.SetMenuEntryByTag(4, OnOff(v.writeCache));
        menu.SetMenuEntryByTag(5, OnOff(v.taggedQueues));
        if (!cacheOffered)
            for (int tag : {3, 4, 5}) menu.DisableEntry(tag);
        // Without synchronous transfer the rate has no meaning, so its entry is closed until tag 0
        // is switched on.
        if (!v.synchronous) menu.DisableEntry(1);
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        int key = 0;
        const int tag = menu.Select(last, kHotKeys, &key);
        // Hot keys are handled before the tag is looked at, so F2 and F4 do not leave the dialog
        // even on a bus without an advanced configuration.
        if (key == kF2 || key == kF4) {
            if (rule.advanced) changed |= AdvancedConfig(&d, &v.flags) != 0;
            continue;
        }
        if (tag < 0) break;
        last = tag;
        // On an automatic bus only the two cache entries, tags 3 and 4, can be edited. Any other
        // entry explains why with a message.
        if (rule.automatic && tag != 3 && tag != 4) {
            ShowAutomaticParameters(c, bus);
            continue;
        }
        switch (tag) {
            case 0: changed |= SelectEntry(&MenuEnDis, &v.synchronous) != 0; break;
            case 2: changed |= SelectEntry(&MenuEnDis, &v.disconnect) != 0; break;
            case 5: changed |= SelectEntry(&MenuOnOff, &v.taggedQueues) != 0; break;
            case 1: {
                // The rate menus work in tenths: a rate of 12500 goes in as 125, and a choice of
                // 200 comes back as 20000. The rate is left alone unless SelectEntry reports a
                // choice.
                int tenths = static_cast<int>(v.rate / 100);
                if (rule.rates != nullptr && SelectEntry(rule.rates, &tenths)) {
                    v.rate = static_cast<std::uint32_t>(tenths) * 100;
                    changed = true;
                }
                break;
            }
            case 3:
                changed |= SelectEntry(&MenuOnOff, &v.readCache) != 0;
                // Older firmware has one bit for both caches, so the two values move together here
                // and in the next case; CacheBitsToSend depends on it.
                if (!SplitCacheBits(c)) v.writeCache = v.readCache;
                break;
            case 4:
                if (!SplitCacheBits(c)) {
                    changed |= SelectEntry(&MenuOnOff, &v.writeCache) != 0;
                    v.readCache = v.writeCache;
                } else if (!WriteCacheFixed(v)) {
                    changed |= SelectEntry(&MenuOnOff, &v.writeCache) != 0;
                }
                break;
            default: break;
        }
    }
    MenuInitDisk.footer = nullptr;
    if (!ShouldSave(d, changed)) return 1;
    PhysDriveParams p;
    // Chosen by bus kind alone: 8 to 12 send 0x31 and the rest 0x11, whatever flags the disk
    // reported.
    p.transferFlags = bus >= 8 && bus <= 12 ? kSendFast : kSendOther;
    p.disconnect = static_cast<std::uint8_t>(v.disconnect);
    p.synchronous = static_cast<std::uint8_t>(v.synchronous);
    p.taggedQueues = static_cast<std::uint8_t>(v.taggedQueues);
    p.transferRate = v.rate;
    p.cacheBits = CacheBitsToSend(c, v);
    p.flags = v.flags;
    p.format = FormatToSend(d);
    Save(d, p);
    return 1;
}

// The dialog has a single entry, the write cache. Any result of the menu other than 0 leaves it
// and leads to the save question.
int InitializeDiskATA(CController* controller, CPhysDrive* device) {
    if (controller == nullptr || device == nullptr) return 1;
    CController& c = *controller;
    CPhysDrive& d = *device;
    DiskValues v = ValuesOf(c, d);
    bool changed = false;
    for (;;) {
        CTagMenu menu(&MenuInitDiskATA, 0);
        menu.SetMenuEntryByTag(0, OnOff(v.writeCache));
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        if (menu.Select(0) != 0) break;
        if (!SplitCacheBits(c) || !WriteCacheFixed(v)) changed |= SelectEntry(&MenuOnOff, &v.writeCache) != 0;
    }
    if (!ShouldSave(d, changed)) return 1;
    // The other fields keep the device's values; flags that would make the
    // request wait for the controller's own choice go out as 0.
    PhysDriveParams p = d.CurrentParams();
    if (p.transferFlags == CPhysDrive::kTransferNegotiate) p.transferFlags = 0;
    // CacheBitsToSend does not fit here: for the one-bit layout it reads readCache, which this
    // dialog never updates. Write cache on gives 0x04 with split bits and 0x01 without.
    p.cacheBits = SplitCacheBits(c) ? (v.writeCache ? kSetWriteCache : 0) : (v.writeCache ? kOneCacheBit : 0);
    p.flags = v.flags;
    p.format = FormatToSend(d);
    Save(d, p);
    return 1;
}

int InitializeDiskFC(CPhysDrive* device) {
    if (device == nullptr) return 1;
    CPhysDrive& d = *device;
    const std::uint8_t cache = d.GetCacheBits();
    int readCache = (cache & kReadCacheBit) != 0;
    int writeCache = (cache & kWriteCacheBit) != 0;
    const bool writeFixed = (d.GetDeviceFlags() & CPhysDrive::kFlagWriteCacheFixed) != 0;
    bool changed = false;
    // The bar starts on the read cache, because the entry at tag 0 is disabled.
    int last = 1;
    for (;;) {
        CTagMenu menu(&MenuInitDiskFC, 0);
        menu.SetMenuEntryByTag(0, EnDis(d.GetDisconnect()));
        menu.SetMenuEntryByTag(1, OnOff(readCache));
        menu.SetMenuEntryByTag(2, OnOff(writeCache));
        menu.SetMenuEntryByTag(3, OnOff(d.GetTaggedQueues()));
        // Disconnect and tagged queues are shown for information only; the request keeps the
        // disk's current values for them.
        menu.DisableEntry(0);
        menu.DisableEntry(3);
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return 1;
        }
        const int tag = menu.Select(last);
        if (tag < 0) break;
        last = tag;
        if (tag == 1) {
            // The entry toggles at once, without a submenu. Switching twice restores the value but
            // still counts as a change, so the save question appears.
            readCache = !readCache;
            changed = true;
        } else if (tag == 2 && !writeFixed) {
            writeCache = !writeCache;
            changed = true;
        }
    }
    if (!ShouldSave(d, changed)) return 1;
    // Starting from the current parameters keeps the rate and the flags, which this dialog does
    // not edit; only the fields set below differ.
    PhysDriveParams p = d.CurrentParams();
    p.transferFlags = kSendOther;
    p.cacheBits = static_cast<std::uint8_t>((readCache ? kSetReadCache : 0) | (writeCache ? kSetWriteCache : 0));
    p.format = FormatToSend(d);
    Save(d, p);
    return 1;
}

// Edits only the caller's copy of the flags. InitializeDisk writes them to the disk later, if the
// operator agrees to save.
int AdvancedConfig(CPhysDrive* device, std::uint32_t* deviceFlags) {
    if (device == nullptr || deviceFlags == nullptr) return 0;
    int changed = 0;
    for (;;) {
        // Counts as on only when all bits of the mask are set, so a partly set mask is shown as
        // off. Switching it on or off then writes the whole mask.
        const int on = (*deviceFlags & CPhysDrive::kFlagsDomainValidation) == CPhysDrive::kFlagsDomainValidation;
        CTagMenu menu(&MenuAdvDisk, 0);
        menu.SetMenuEntryByTag(0, OnOff(on));
        if (!menu.IsValid() || !menu.SetUp()) {
            MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
            return changed;
        }
        if (menu.Select(0) != 0) return changed;
        int value = on;
        if (SelectEntry(&MenuOnOff, &value)) {
            if (value)
                *deviceFlags |= CPhysDrive::kFlagsDomainValidation;
            else
                *deviceFlags &= ~CPhysDrive::kFlagsDomainValidation;
            changed = 1;
        }
    }
}

int CheckSurface(CPhysDrive* device) {
    if (device == nullptr) return 1;
    CPhysDrive& d = *device;
    // The window is opened before the check is started, so a window that cannot be shown leaves no
    // check running on the disk.
    CProgress window(&ProgressWin1);
    if (!window.IsValid() || !window.SetUp()) {
        MBoxAnyKey(MyGetMessage("M4000"), 0, 1);
        return 1;
    }
    ArrayOpRequest start(ArrayOpRequest::kStart, 0);
    start.SetState(kCheckPreset);
    if (!d.SurfaceCheck(start)) {
        Error(d.GetError());
        return 1;
    }
    std::uint32_t status = kCheckPreset;
    // Each poll sends a fresh query and copies its state out, so status holds the last answer when
    // the watch ends. A false result from SurfaceCheck is passed on as no longer running.
    const WatchEnd end = WatchProgress(window, 0, [&](int* percent) {
        ArrayOpRequest query(ArrayOpRequest::kQuery, 0);
        query.SetState(kCheckPreset);
        const bool running = d.SurfaceCheck(query);
        status = query.State();
        *percent = ClampPercent(query.Value());
        return running;
    });
    // Escape only ends the watching, so the check has to be stopped by a request of its own. Its
    // answer then replaces the last polled state.
    if (end == WatchEnd::Escape) {
        ArrayOpRequest stop(ArrayOpRequest::kStop, 0);
        stop.SetState(kCheckPreset);
        if (!d.SurfaceCheck(stop)) {
            Error(d.GetError());
            return 1;
        }
        status = stop.State();
    }
    // A stopped check ends without a message. Otherwise state 0 shows "M5004" and any other value,
    // including the preset 1, shows "M5005".
    if (status == kCheckStopped) return 1;
    MBoxAnyKey(MyGetMessage(status == 0 ? "M5004" : "M5005"), 0, 1);
    return 1;
}

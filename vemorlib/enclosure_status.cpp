// The status pages of an intelligent enclosure (audible alarm, door lock,
// power supplies, fans, temperatures) and its two controls.
#include <vemorlib/enclosure.h>

#include <krxlib/krxenclosures.h>
#include <rqdx/le_bytes.h>
#include <rqdx/records/enclosure.h>

#include <algorithm>

namespace {

namespace es = rqdx::enclosuresummary;
namespace pg = rqdx::enclosurepage;

// The status buffer has room for the head and the largest page.
constexpr std::size_t kStatusSlack = 16;
// A control request: the head and one data byte, in a record of this size.
constexpr std::size_t kControlSize = 14;
// Stops the build if the page head grows until SetControl's record cannot hold its one value byte.
static_assert(kControlSize >= pg::kHeadSize + 1);

// Fahrenheit from Celsius in whole degrees: a tenth above .5 rounds up.
std::uint32_t Fahrenheit(std::uint32_t celsius) {
    // Tenths of 9/5 of the reading: 37 gives 666, so 66 rounds up to 67 and the result is 99. The
    // product is even, so a remainder of exactly 5 does not occur.
    const std::uint32_t tenths = celsius * 18;
    std::uint32_t degrees = tenths / 10;
    if (tenths % 10 > 5) ++degrees;
    return degrees + 32;
}

}  // namespace

// Builds the request in the caller's record and receives the page in the same bytes, from
// pg::kData on. Since the record is zeroed first, an earlier page has to be copied out before the
// next call, and a value cannot be passed in through it. The length goes to the controller as 16
// bits.
bool CEnclosure::SendPage(std::uint8_t* record, std::size_t length, std::uint8_t page, std::uint32_t count) {
    std::fill_n(record, length, std::uint8_t{0});
    le::put32(record, pg::kAddress, GetAddress());
    le::put32(record, pg::kCount, count);
    record[pg::kPage] = page;
    record[pg::kDataOffset] = pg::kData;
    return Keep(krxCmd_0x20002(handle_, record, static_cast<std::uint16_t>(length)));
}

bool CEnclosure::ReadStatusPages(EnclosureStatus& status) {
    if (kind_ == kKindFaultBus) return Fail(vemorErrNotSupported);
    const std::uint8_t* summary = info_.summary.data();
    const std::uint32_t supplies = summary[es::kSupplies];
    const std::uint32_t fans = summary[es::kFans];
    const std::uint32_t sensors = summary[es::kSensors];
    KRXArray<std::uint8_t> buffer;
    // Adding the three lists together gives one length that suits whichever page is asked for.
    const std::size_t length = kStatusSlack + supplies + fans + pg::kSensorSize * sensors;
    if (!buffer.SetSize(static_cast<int>(length))) return Fail(vemorErrNoMemory);
    std::uint8_t* record = buffer.Data();
    const std::uint8_t* data = record + pg::kData;

    // Cleared before the first request, so after a failure the pages not reached read as defaults
    // instead of old values.
    status = EnclosureStatus{};
    status.supplyCount = supplies;
    status.fanCount = fans;
    status.sensorCount = sensors;
    if (summary[es::kAlarm]) {
        if (!SendPage(record, length, pg::kAlarm, 1)) return false;
        status.alarm = data[0];
    }
    if (summary[es::kDoorLock]) {
        if (!SendPage(record, length, pg::kDoorLock, 1)) return false;
        // A reported 0 becomes 1 and a 1 becomes 2; with no lock in the summary the field keeps
        // its default.
        status.doorLock = data[0] + 1u;
    }
    if (!SendPage(record, length, pg::kSupplies, supplies)) return false;
    for (std::uint32_t i = 0; i < supplies; ++i) status.supplies[i] = data[i];
    if (!SendPage(record, length, pg::kFans, fans)) return false;
    for (std::uint32_t i = 0; i < fans; ++i) status.fans[i] = std::min<std::uint32_t>(data[i], EnclosureStatus::kFanStateMax);
    return ReadTemperatures(record, length, status);
}

// Needs sensorCount set and the buffer sized by ReadStatusPages. The page is asked for with one
// byte more than the sensor entries take, and that last byte becomes status.temperature.
bool CEnclosure::ReadTemperatures(std::uint8_t* record, std::size_t length, EnclosureStatus& status) {
    const std::uint32_t sensors = status.sensorCount;
    if (!SendPage(record, length, pg::kTemperatures, pg::kSensorSize * sensors + 1)) return false;
    const std::uint8_t* data = record + pg::kData;
    status.temperature = data[pg::kSensorSize * sensors];
    for (std::uint32_t i = 0; i < sensors; ++i) {
        EnclosureStatus::Sensor& sensor = status.sensors[i];
        const std::size_t at = pg::kSensorSize * i;
        sensor.celsius = le::get16(data, at + pg::kSensorCelsius);
        sensor.fahrenheit = Fahrenheit(sensor.celsius);
        sensor.status = data[at + pg::kSensorStatus];
    }
    return true;
}

bool CEnclosure::SetControl(int which, std::uint8_t value) {
    if (kind_ == kKindFaultBus) return Fail(vemorErrNotSupported);
    std::uint8_t page = 0;
    if (which == kControlAlarm)
        page = pg::kSetAlarm;
    else if (which == kControlDoorLock)
        page = pg::kSetDoorLock;
    else
        return Fail(vemorErrInvalidParameter);
    // Built by hand, since SendPage would zero the value along with the rest.
    std::uint8_t record[kControlSize] = {};
    le::put32(record, pg::kAddress, GetAddress());
    le::put32(record, pg::kCount, 1);
    record[pg::kPage] = page;
    record[pg::kDataOffset] = pg::kData;
    record[pg::kData] = value;
    return Keep(krxCmd_0x20002(handle_, record, sizeof record));
}

/*
 * Describes a physical device as a table of a head, one descriptor per item and then the values
 * back to back. encode first gathers all items with their values already in bytes, because the
 * number of items decides where the values begin. wwid supplies one of the texts by hashing the
 * device's vendor, product and serial number.
 */
#include "records/item_table.h"

#include <rqdx/le_bytes.h>

#include <cstdio>

namespace rqdxemu::itemtable {

namespace r = rqdx::itemtable;

namespace {

struct Item {
    std::uint32_t identifier;
    std::uint32_t type;
    std::vector<std::uint8_t> value;
};

Item textItem(std::uint32_t identifier, const std::string& text) {
    std::vector<std::uint8_t> value(text.begin(), text.end());
    // The terminator belongs to the value and is counted in its size, so "abc" takes 4 bytes.
    value.push_back(0);
    return {identifier, r::kTypeBlob, std::move(value)};
}

Item numberItem(std::uint32_t identifier, std::uint32_t type, std::uint32_t number) {
    // Any type other than kTypeU32 is stored as 16 bits, keeping the low half of the number.
    std::vector<std::uint8_t> value(type == r::kTypeU32 ? 4 : 2);
    if (type == r::kTypeU32)
        le::put32(value.data(), 0, number);
    else
        le::put16(value.data(), 0, static_cast<std::uint16_t>(number));
    return {identifier, type, std::move(value)};
}

// The space appears only between two non-empty parts. With both empty the result is empty too, and
// encode then leaves the item out.
std::string displayName(const PhysicalDevice& d) {
    if (d.vendor.empty()) return d.product;
    if (d.product.empty()) return d.vendor;
    return d.vendor + " " + d.product;
}

}  // namespace

std::string wwid(const PhysicalDevice& d) {
    // FNV-1a over what names the disk itself; NAA 5 in the top digit.
    std::uint64_t hash = 0xCBF29CE484222325ull;
    // The '/' hashed after each part marks where it ends, so "AB" with "C" and "A" with "BC" give
    // different input.
    for (const std::string* part : {&d.vendor, &d.product, &d.serial})
        for (char c : *part + '/') hash = (hash ^ static_cast<std::uint8_t>(c)) * 0x100000001B3ull;
    char text[17];
    // The mask clears the top four bits and the constant puts 5 there: 0xCBF29CE484222325 would
    // print as 5BF29CE484222325. Sixteen digits and the terminator fill text exactly.
    std::snprintf(text, sizeof text, "%016llX",
                  static_cast<unsigned long long>((hash & 0x0FFFFFFFFFFFFFFFull) | 0x5000000000000000ull));
    return text;
}

std::vector<std::uint8_t> encode(const PhysicalDevice& d) {
    std::vector<Item> items;
    const std::pair<std::uint32_t, std::string> texts[] = {
        {r::kItemVendor, d.vendor},      {r::kItemProduct, d.product},           {r::kItemName, displayName(d)},
        {r::kItemSerialNumber, d.serial}, {r::kItemFirmwareRevision, d.revision}, {r::kItemWwid, wwid(d)},
    };
    for (const auto& [identifier, text] : texts)
        if (!text.empty()) items.push_back(textItem(identifier, text));
    items.push_back(numberItem(r::kItemSectorSize, r::kTypeU32, d.sectorSize));
    items.push_back(numberItem(r::kItemDeviceValue, r::kTypeU16, deviceValue(d)));

    std::vector<std::uint8_t> table(r::kHead + r::kDescriptorSize * items.size());
    // Offsets count from the end of the head, so kHead is not included. With all six texts present
    // there are 8 items, and the first value lies at 8 * kDescriptorSize.
    std::uint32_t offset = static_cast<std::uint32_t>(r::kDescriptorSize * items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        std::uint8_t* descriptor = table.data() + r::kDescriptors + r::kDescriptorSize * i;
        le::put32(descriptor, r::kIdentifier, items[i].identifier);
        le::put32(descriptor, r::kType, items[i].type);
        le::put32(descriptor, r::kValueOffset, offset);
        le::put32(descriptor, r::kValueSize, static_cast<std::uint32_t>(items[i].value.size()));
        offset += static_cast<std::uint32_t>(items[i].value.size());
    }
    // Values must follow in the order used for the offsets above. Growing the table may move its
    // storage, so the descriptor pointers are not used after this point.
    for (const Item& item : items) table.insert(table.end(), item.value.begin(), item.value.end());
    le::put32(table.data(), r::kLength, static_cast<std::uint32_t>(table.size() - r::kHead));
    le::put32(table.data(), r::kCount, static_cast<std::uint32_t>(items.size()));
    return table;
}

}  // namespace rqdxemu::itemtable

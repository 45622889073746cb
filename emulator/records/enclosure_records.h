// The enclosure records (<rqdx/records/enclosure.h>) from the state of one
// enclosure: its identification, its summary, and for a non-intelligent
// enclosure its stored configuration and status.
#pragma once

#include <rqdx/records/enclosure.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "model/world.h"

namespace rqdxemu::enclosurerecords {

std::array<std::uint8_t, rqdx::enclosureinfo::kSize> encodeInfo(const Controller& c, const Enclosure& e);
std::array<std::uint8_t, rqdx::enclosuresummary::kSize> encodeSummary(const Controller& c, const Enclosure& e);
// The configuration with its entries, as many as the enclosure holds.
std::vector<std::uint8_t> encodeConfig(const Controller& c, const Enclosure& e);
std::array<std::uint8_t, rqdx::enclosurestatus::kSize> encodeStatus(const Controller& c, const Enclosure& e);

// The state of the status pages, one byte each as the pages carry them.
std::uint8_t supplyState(const Enclosure& e, std::size_t i);
std::uint8_t fanState(const Enclosure& e, std::size_t i);
std::int16_t sensorCelsius(const Enclosure& e, std::size_t i);
std::uint8_t sensorState(const Enclosure& e, std::size_t i);

}  // namespace rqdxemu::enclosurerecords

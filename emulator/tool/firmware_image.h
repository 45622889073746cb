// The control program's firmware image files: an image that a controller of
// the world takes (header check, checksum, the components its action table
// asks for, a variant table entry of its board, and a size its flash holds),
// named by that controller's search pattern.
#pragma once

#include <cstdint>
#include <string>

#include "model/world.h"

namespace rqdxemu {

struct FirmwareImageRequest {
    std::string directory;
    std::string version;  // MAJOR.MINOR[.SUB]; empty: the controller's next minor version
    std::uint32_t build = 0x50;
    std::string name;     // empty: the first name the controller's pattern matches
    bool badChecksum = false;
};

// Writes the image; an empty text and the file's path in written, or why not.
std::string writeFirmwareImage(const Controller& c, const FirmwareImageRequest& request, std::string* written);

}  // namespace rqdxemu

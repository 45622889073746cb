// A controller without a family selector that the image builder's default image suits.
#pragma once

#include <vemorlib/firmware.h>

FirmwareControllerFacts TypicalFirmwareFacts();

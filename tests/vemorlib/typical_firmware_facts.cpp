/*
 * Builds one FirmwareControllerFacts from fixed values and returns it by value, so each caller
 * starts from the same known controller and can change single fields without affecting other
 * callers.
 */
#include "typical_firmware_facts.h"

#include <rqdx/le_bytes.h>

FirmwareControllerFacts TypicalFirmwareFacts() {
    FirmwareControllerFacts facts;
    facts.controller = 0;
    facts.firmwareVersion = 0x02200003;
    facts.busCode = 0xFE;
    facts.busWordA = 0x3412;
    facts.busWordD = 0x0105;
    facts.busClass = 36;
    facts.boardSubType = 1;
    facts.additionalFlashKb = 512;
    facts.boardId = 0x200;
    facts.minimumUpdate = 0x02180000;
    le::putText(facts.pattern, 0, sizeof facts.pattern, "KRX_VJFW.*");
    facts.area1Size = 0x100000;
    facts.area1Base = 0x40000000;
    facts.area2Base = 0x50000000;
    facts.logWord = 0x77;
    return facts;
}

#include "hdrive.h"

#include <vemorlib/controller.h>

#include "console_options.h"
#include "messages.h"
#include "my_menu.h"

int HdrCheckPartitionTableEmpty(CController* controller, std::uint16_t hostNumber) {
    if (bNoPartitionCheck != 0 || controller == nullptr) return 1;
    const int index = controller->FindHostDrive(hostNumber);
    if (index < 0) return 1;
    const PartitionRecord& mbr = controller->GetHostDrives()[index].GetPartitionRecord();
    if (mbr.partitionStatus == kPartitionReadFailed) {
        MBoxAnyKey(MyGetMessage("M5089"), 1, 1);
        return 0;
    }
    for (const PartitionDescriptor& p : mbr.partitions)
        if (p.empty == 0) return 0;
    return 1;
}

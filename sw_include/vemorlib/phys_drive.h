#pragma once

#include <cstdint>

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CPhysDrive: one target of a channel: a disk, the controller's own processor or an enclosure's pseudo
// device. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CPhysDrive : public CVemorBase, public CThreadList {
public:
    CPhysDrive() : CThreadList(1) {}

    // The device address in the object model's terms: channel index, target and LUN.
    int GetChannelIndex() const { return channel_; }
    int GetTarget() const { return target_; }
    int GetLun() const { return lun_; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    std::int32_t channel_ = 0;
    std::int32_t target_ = 0;
    std::int32_t lun_ = 0;
    CController* controller_ = nullptr;
};

#pragma once

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CPhysDrive: one target of a channel: a disk, the controller's own processor or an enclosure's pseudo
// device. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CPhysDrive : public CVemorBase, public CThreadList {
public:
    CPhysDrive() : CThreadList(1) {}

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    CController* controller_ = nullptr;
};

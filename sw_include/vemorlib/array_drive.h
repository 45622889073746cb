#pragma once

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CArrayDrive: an array drive: a RAID 0, 4, 5 or 10 set built from logical drives. It belongs to one
// controller object, which owns the lists the objects live in and re-points them when it is copied or
// moved.
class CArrayDrive : public CVemorBase, public CThreadList {
public:
    CArrayDrive() : CThreadList(1) {}

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    CController* controller_ = nullptr;
};

#pragma once

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CEnclosure: one enclosure: found through a device, by enumeration or on the fault bus. It belongs to
// one controller object, which owns the lists the objects live in and re-points them when it is copied
// or moved.
class CEnclosure : public CVemorBase, public CThreadList {
public:
    CEnclosure() : CThreadList(1) {}

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    CController* controller_ = nullptr;
};

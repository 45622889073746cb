#pragma once

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CMirrorDrive: a mirror drive: a chain of logical drives kept as copies of each other. It belongs to
// one controller object, which owns the lists the objects live in and re-points them when it is copied
// or moved.
class CMirrorDrive : public CVemorBase, public CThreadList {
public:
    CMirrorDrive() : CThreadList(1) {}

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    CController* controller_ = nullptr;
};

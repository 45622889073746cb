#pragma once

#include <cstdint>

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CHostDrive: a host drive: the part of a logical, mirror or array drive that the host sees as one
// disk. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CHostDrive : public CVemorBase, public CThreadList {
public:
    CHostDrive() : CThreadList(1) {}

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    std::uint16_t number_ = 0;
    CController* controller_ = nullptr;
};

#pragma once

#include <cstdint>

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CArrayDrive: an array drive: a RAID 0, 4, 5 or 10 set built from logical drives. It belongs to one
// controller object, which owns the lists the objects live in and re-points them when it is copied or
// moved.
class CArrayDrive : public CVemorBase, public CThreadList {
public:
    CArrayDrive() : CThreadList(1) {}

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    std::uint16_t number_ = 0;
    CController* controller_ = nullptr;
};

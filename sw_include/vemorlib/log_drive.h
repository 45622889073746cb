#pragma once

#include <cstdint>

#include <vemorlib/threadlist.h>
#include <vemorlib/vemor_base.h>

class CController;

// CLogDrive: a logical drive: a disk, a chain or a RAID-0 of disks, as the controller reports it. It
// belongs to one controller object, which owns the lists the objects live in and re-points them when
// it is copied or moved.
class CLogDrive : public CVemorBase, public CThreadList {
public:
    CLogDrive() : CThreadList(1) {}

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    std::uint16_t number_ = 0;
    CController* controller_ = nullptr;
};

// CLogDriveBuilder: one free drive number, through which a new logical drive is created from physical
// devices. It belongs to one controller object, which owns the lists the objects live in and re-points
// them when it is copied or moved.
class CLogDriveBuilder : public CVemorBase {
public:
    CLogDriveBuilder() = default;

    // The drive number (logical, mirror, array and host drives share one range).
    std::uint16_t GetNumber() const { return number_; }

    CController* GetController() const { return controller_; }
    void SetController(CController* controller) { controller_ = controller; }

private:
    std::uint16_t number_ = 0;
    CController* controller_ = nullptr;
};

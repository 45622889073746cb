// The state file, shared by every process that uses the emulated
// controller. Each request runs under an exclusive lock on a separate lock
// file; the world is kept in memory and read again only when another
// process wrote it meanwhile (a generation number in the lock file and the
// state file's identity tell without parsing), and it is written back
// atomically (temporary file and rename) only when the request changed it.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "model/world.h"

namespace rqdxemu {

struct StatePaths {
    std::string state;  // the state file
    std::string lock;   // beside it, ".lock"
    std::string trace;  // beside it, ".trace"
    std::string temp;   // the state file's name with ".tmp"
};

StatePaths statePathsFor(const std::string& stateFile);

class StateStore {
public:
    explicit StateStore(StatePaths paths);
    ~StateStore();
    StateStore(const StateStore&) = delete;
    StateStore& operator=(const StateStore&) = delete;

    const StatePaths& paths() const { return paths_; }
    // Why the last operation failed, for the control program's messages.
    const std::string& message() const { return message_; }

    // Runs fn(World&) -> bool (whether it changed the world) on the current
    // state under the lock; a missing state file is first created from the
    // default preset. Returns 0 or an errno.
    template <class Fn>
    int transact(Fn&& fn) {
        std::lock_guard guard(mutex_);
        if (int e = lockFile(); e != 0) return e;
        int error = refresh();
        if (error == 0 && fn(world_)) error = commit();
        unlockFile();
        return error;
    }

    // Replaces the state with the given world under the lock, whatever the
    // file held.
    int replace(World world);

private:
    int lockFile();
    void unlockFile();
    int refresh();
    std::uint64_t lockedGeneration() const;
    int commit();
    int ensureLockDescriptor();

    StatePaths paths_;
    std::string message_;
    std::mutex mutex_;
    int lockFd_ = -1;
    int lockPid_ = 0;  // the process that opened lockFd_
    bool loaded_ = false;
    std::uint64_t generation_ = 0;
    struct stat identity_ {};
    World world_;
};

// The process's store of a state file, shared by every descriptor on it.
// Null with errno set when the file's folder does not exist (ENOENT; only
// the default state's folder is made) or is no folder (ENOTDIR).
std::shared_ptr<StateStore> storeFor(const std::string& stateFile);
// Why storeFor gave no store, in words.
std::string storeProblem(const std::string& stateFile, int error);

// The preset the state file is created from on first use.
inline constexpr const char* kFirstUsePreset = "default";

}  // namespace rqdxemu

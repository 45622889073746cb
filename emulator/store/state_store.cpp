/*
 * Keeps a World in memory in step with a JSON file that several processes may share. An exclusive
 * lock on a separate file orders their access, and the first eight bytes of that file hold a
 * generation number. refresh rereads the state only when this number or the file's identity has
 * changed; commit replaces the file through a temporary one and then publishes the next
 * generation. Both need the lock held. storeFor gives each path one store per process.
 */
#include "store/state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <rqdx/le_bytes.h>

#include <cerrno>
#include <cstring>
#include <map>

#include <rqdxemu/device.h>

#include "model/state_json.h"
#include "presets/presets.h"

namespace rqdxemu {

namespace {

bool endsWith(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}

// "a.json" gives ".", "/a.json" gives "/" and "/x/a.json" gives "/x".
std::string folderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : file.substr(0, slash);
}

// A state file is made only in a folder that exists: a mistyped path must
// not leave folders behind. The default state's own folder is the
// emulator's, made on first use.
int checkFolder(const std::string& file) {
    const std::string folder = folderOf(file);
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT) return errno;
    // Makes one level only: if the parent is missing too, mkdir fails and the answer is ENOENT.
    if (file == defaultStateFile() && ::mkdir(folder.c_str(), 0755) == 0) return 0;
    return ENOENT;
}

// A commit renames a new file into place, which normally changes the inode; size and modification
// time also reveal edits made in place.
bool sameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// write may take only part of the text, so the loop goes on from what is done. A signal before any
// byte was written is no error.
int writeAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

int readAll(const std::string& path, std::string& text) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    text.clear();
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // Saved before close, which may set errno itself.
            const int e = n < 0 ? errno : 0;
            ::close(fd);
            return e;
        }
        text.append(buffer, static_cast<std::size_t>(n));
    }
}

}  // namespace

StatePaths statePathsFor(const std::string& stateFile) {
    // "/x/a.json" gives "/x/a.lock", "/x/a.trace" and "/x/a.json.tmp". The temporary file shares
    // the state's folder because rename works only within one file system.
    const std::string base = endsWith(stateFile, ".json") ? stateFile.substr(0, stateFile.size() - 5) : stateFile;
    return {stateFile, base + ".lock", base + ".trace", stateFile + ".tmp"};
}

StateStore::StateStore(StatePaths paths) : paths_(std::move(paths)) {}

StateStore::~StateStore() {
    if (lockFd_ >= 0) ::close(lockFd_);
}

// A forked child shares its parent's open lock file, and with it the lock
// itself; it must lock through a descriptor of its own.
int StateStore::ensureLockDescriptor() {
    const int pid = ::getpid();
    if (lockFd_ >= 0 && lockPid_ == pid) return 0;
    // Closing the inherited descriptor does not release the parent's lock, since the parent still
    // holds the same open file.
    if (lockFd_ >= 0) ::close(lockFd_);
    lockFd_ = ::open(paths_.lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (lockFd_ < 0) {
        message_ = "cannot open " + paths_.lock + ": " + std::strerror(errno);
        return errno;
    }
    lockPid_ = pid;
    return 0;
}

int StateStore::lockFile() {
    if (int e = ensureLockDescriptor(); e != 0) return e;
    // Waits as long as another holder keeps the lock, and starts again when a signal interrupts
    // the wait.
    while (::flock(lockFd_, LOCK_EX) != 0)
        if (errno != EINTR) return errno;
    return 0;
}

void StateStore::unlockFile() { ::flock(lockFd_, LOCK_UN); }

// A new or too short lock file counts as generation 0. The lock descriptor must already be open.
std::uint64_t StateStore::lockedGeneration() const {
    std::uint8_t word[8] = {};
    const ssize_t n = ::pread(lockFd_, word, sizeof word, 0);
    return n == static_cast<ssize_t>(sizeof word) ? le::get64(word, 0) : 0;
}

int StateStore::refresh() {
    const std::uint64_t generation = lockedGeneration();
    struct stat now {};
    if (::stat(paths_.state.c_str(), &now) != 0) {
        if (errno != ENOENT) return errno;
        // With no state file, the first-use preset is built and saved at once. It carries on from
        // the lock file's number, so if that says 7 the new file gets 8 and other processes see a
        // change.
        world_ = buildPreset(kFirstUsePreset);
        world_.generation = generation;
        generation_ = generation;
        loaded_ = true;
        return commit();
    }
    // The generation shows commits by other processes, the identity shows changes that bypassed
    // the lock file.
    if (loaded_ && generation == generation_ && sameFile(now, identity_)) return 0;
    std::string text;
    if (int e = readAll(paths_.state, text); e != 0) return e;
    // Parsed apart from world_, so a damaged file does not leave it half filled. Clearing loaded_
    // on failure makes the next refresh read again.
    World parsed;
    std::string problem;
    if (!worldFromJson(text, parsed, problem)) {
        message_ = paths_.state + ": " + problem;
        loaded_ = false;
        return EIO;
    }
    world_ = std::move(parsed);
    generation_ = generation;
    // This is the stat taken before reading: if the file changed in between, the next refresh sees
    // a difference and reads it again.
    identity_ = now;
    loaded_ = true;
    return 0;
}

int StateStore::commit() {
    // Relies on generation_ holding the lock file's number, which refresh and replace set
    // beforehand.
    world_.generation = generation_ + 1;
    const std::string text = worldToJson(world_);
    const int fd = ::open(paths_.temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    int error = fd < 0 ? errno : writeAll(fd, text);
    struct stat written {};
    // Taken from the finished temporary file. Its inode, size and modification time survive the
    // rename, so the next refresh recognises this store's own commit and does not reread it.
    if (error == 0 && ::fstat(fd, &written) != 0) error = errno;
    if (fd >= 0) ::close(fd);
    // The rename swaps the files in one step, so a reader finds either the whole old state or the
    // whole new one.
    if (error == 0 && ::rename(paths_.temp.c_str(), paths_.state.c_str()) != 0) error = errno;
    if (error != 0) {
        message_ = "cannot write " + paths_.state + ": " + std::strerror(error);
        ::unlink(paths_.temp.c_str());
        loaded_ = false;  // what is in memory is no longer what the file holds
        return error;
    }
    // The generation follows the rename, so a commit that failed earlier never announces a new
    // state.
    std::uint8_t word[8];
    le::put64(word, 0, world_.generation);
    if (::pwrite(lockFd_, word, sizeof word, 0) != static_cast<ssize_t>(sizeof word)) {
        // Without the new generation the file's changed identity still tells
        // the others to read it again.
        message_ = "cannot write " + paths_.lock;
    }
    generation_ = world_.generation;
    identity_ = written;
    return 0;
}

// Unlike a transaction this does not read the file first, so that a
// damaged state file can still be overwritten.
int StateStore::replace(World world) {
    // The mutex keeps threads apart, which the file lock cannot do while they share one
    // descriptor.
    std::lock_guard guard(mutex_);
    if (int e = lockFile(); e != 0) return e;
    generation_ = lockedGeneration();
    world_ = std::move(world);
    loaded_ = true;
    const int error = commit();
    unlockFile();
    return error;
}

// Stores are found by the path's exact spelling and live until the process ends. A failed folder
// check returns null with the reason in errno and registers nothing, so a later call tries again.
std::shared_ptr<StateStore> storeFor(const std::string& stateFile) {
    static std::mutex registryMutex;
    static std::map<std::string, std::shared_ptr<StateStore>> registry;
    std::lock_guard guard(registryMutex);
    auto it = registry.find(stateFile);
    if (it != registry.end()) return it->second;
    if (int e = checkFolder(stateFile); e != 0) {
        errno = e;
        return nullptr;
    }
    auto store = std::make_shared<StateStore>(statePathsFor(stateFile));
    registry.emplace(stateFile, store);
    return store;
}

std::string storeProblem(const std::string& stateFile, int error) {
    const std::string folder = folderOf(stateFile);
    if (error == ENOENT) return "the folder " + folder + " does not exist";
    if (error == ENOTDIR) return folder + " is not a folder";
    return std::strerror(error);
}

}  // namespace rqdxemu

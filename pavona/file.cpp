/*
 * Wraps POSIX descriptor calls and translates errno into a small set of codes kept in error. Read,
 * Write and Seek work at the descriptor's own position, while the block moves behind InsertGap and
 * DeleteRange use positioned calls that leave it alone. InsertGap grows the file before it shifts
 * the tail up, and DeleteRange shifts the tail down before it cuts the file, so the tail has room
 * in both cases.
 */
#include <pavona/file.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr long kBlockSize = 4096;

// The error code for errno among those an operation reports; anything else
// is kFileErrorOther.
int ErrorFor(int err, std::initializer_list<int> reported) {
    struct Code {
        int err, code;
    };
    constexpr Code kCodes[] = {{EACCES, kFileErrorAccess},   {ENOENT, kFileErrorNotFound},
                               {EMFILE, kFileErrorTooMany},  {ENOSPC, kFileErrorDiskFull},
                               {EINVAL, kFileErrorInvalid}};
    // A known errno still becomes kFileErrorOther unless the operation lists it: ENOSPC has a
    // code, but Open does not report it.
    if (std::find(reported.begin(), reported.end(), err) == reported.end()) return kFileErrorOther;
    for (const Code& c : kCodes)
        if (c.err == err) return c.code;
    return kFileErrorOther;
}

// read and write, retried when a signal breaks them off; the count moved, or
// -1 for a failure before anything moved.
long ReadAt(int fd, void* buffer, long count, long offset) {
    long done = 0;
    while (done < count) {
        const ssize_t n = pread(fd, static_cast<char*>(buffer) + done, static_cast<std::size_t>(count - done),
                                static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error after some progress gives the partial count, so callers compare
        // the result with the count they asked for.
        if (n <= 0) return done > 0 ? done : n;
        done += n;
    }
    return done;
}

long WriteAt(int fd, const void* buffer, long count, long offset) {
    long done = 0;
    while (done < count) {
        const ssize_t n = pwrite(fd, static_cast<const char*>(buffer) + done, static_cast<std::size_t>(count - done),
                                 static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return done > 0 ? done : n;
        done += n;
    }
    return done;
}

}  // namespace

int FileTell(int fd) { return static_cast<int>(lseek(fd, 0, SEEK_CUR)); }

int FileExtend(int fd, int size) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    // The result 13 means that the file is already longer than size; SetSize turns it into
    // kFileErrorInvalid. It is kept apart from -1, for which errno holds the reason.
    if (size < st.st_size) return 13;
    if (size == st.st_size) return 0;
    const char zero = 0;
    // One zero byte at the last position is enough, since the skipped range reads as zeros:
    // growing from 10 to 15 bytes writes only offset 14.
    return WriteAt(fd, &zero, 1, size - 1L) == 1 ? 0 : -1;
}

void file::Open(const char* path, std::uint16_t mode) {
    if (fd >= 0) Close();
    const bool readOnly = (mode & kFileReadOnly) != 0;
    int flags = (readOnly ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (mode & kFileCreate) flags |= O_CREAT;
    if (mode & kFileTruncate) flags |= O_TRUNC;
    // The permission bits matter only when O_CREAT makes a new file, which then belongs to its
    // owner alone.
    const int handle = path ? open(path, flags, readOnly ? 0400 : 0600) : -1;
    if (handle < 0) {
        fd = -1;
        error = path ? ErrorFor(errno, {EACCES, ENOENT, EMFILE}) : kFileErrorNotFound;
        return;
    }
    error = 0;
    fd = handle;
    openFlags = mode;
    // Only the starting position is at the end. O_APPEND is not set, so a later Seek lets writes
    // go elsewhere.
    if (mode & kFileAppendPosition) lseek(fd, 0, SEEK_END);
}

int file::Close() {
    if (close(fd) != 0) {
        error = kFileErrorOther;
        return -1;
    }
    fd = -1;
    error = 0;
    return 0;
}

int file::Exists(const char* path) {
    // Goes through this object's own descriptor: a file it had open is closed first. A file that
    // cannot be opened for reading also gives 0, with the reason in error.
    Open(path, kFileReadOnly);
    if (fd < 0) return 0;
    Close();
    return 1;
}

int file::Remove(const char* path) {
    if (!path || unlink(path) != 0) {
        error = path ? ErrorFor(errno, {ENOENT, EACCES}) : kFileErrorNotFound;
        return -1;
    }
    error = 0;
    return 0;
}

// Fewer bytes than asked for is not an error, and 0 means the end of the file; only -1 sets error.
// Write likewise returns a short count without setting error.
int file::Read(void* buffer, std::uint16_t count) {
    error = 0;
    ssize_t n;
    do n = read(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) error = ErrorFor(errno, {EACCES});
    return static_cast<int>(n);
}

int file::Write(const void* buffer, std::uint16_t count) {
    error = 0;
    ssize_t n;
    do n = write(fd, buffer, count);
    while (n < 0 && errno == EINTR);
    if (n < 0) error = ErrorFor(errno, {EACCES, ENOSPC});
    return static_cast<int>(n);
}

int file::Tell() {
    const int position = FileTell(fd);
    error = position < 0 ? kFileErrorOther : 0;
    return position;
}

int file::Seek(int offset, int whence) {
    error = 0;
    const off_t position = lseek(fd, offset, whence);
    if (position < 0) error = ErrorFor(errno, {EINVAL});
    return static_cast<int>(position);
}

int file::GetSize() {
    error = 0;
    // The size is found by seeking to the end, so the position is saved first and put back
    // afterwards. A descriptor that cannot seek fails here.
    const off_t position = lseek(fd, 0, SEEK_CUR);
    const off_t end = position < 0 ? -1 : lseek(fd, 0, SEEK_END);
    if (end < 0) {
        error = kFileErrorOther;
        return -1;
    }
    lseek(fd, position, SEEK_SET);
    return static_cast<int>(end);
}

int file::GetSizeOf(const char* path) {
    // A separate object leaves this one's descriptor and position alone.
    file other;
    other.Open(path, kFileReadOnly);
    if (other.fd < 0) {
        error = other.error;
        return -1;
    }
    const int size = other.GetSize();
    other.Close();
    return size;
}

int file::SetSize(int size) {
    error = 0;
    if (size < 0) {
        error = kFileErrorInvalid;
        return -1;
    }
    const int position = FileTell(fd);
    const int result = FileExtend(fd, size);
    // Saved at once, because the lseek below may overwrite errno.
    const int err = errno;
    if (position >= 0) lseek(fd, position, SEEK_SET);
    if (result == 13) {
        error = kFileErrorInvalid;
        return -1;
    }
    if (result != 0) {
        error = ErrorFor(err, {EACCES, ENOSPC});
        return -1;
    }
    return 0;
}

int file::Truncate(int size) {
    error = 0;
    if (size < 0) {
        error = kFileErrorInvalid;
        return -1;
    }
    int result;
    do result = ftruncate(fd, size);
    while (result != 0 && errno == EINTR);
    if (result != 0) {
        error = ErrorFor(errno, {EACCES, ENOSPC, EINVAL});
        return -1;
    }
    return 0;
}

bool file::MoveBytes(long from, long to, long length) {
    std::unique_ptr<char[]> block(new (std::nothrow) char[kBlockSize]);
    if (!block) {
        error = kFileErrorNoMemory;
        return false;
    }
    const bool upwards = to > from;
    for (long done = 0; done < length;) {
        // For 10000 bytes moving up, the blocks start at 5904, 1808 and 0, the last one 1808 bytes
        // long; moving down they start at 0, 4096 and 8192.
        const long n = std::min(kBlockSize, length - done);
        // Moving up, the blocks go from the end down, so that none is
        // overwritten before it is moved.
        const long at = upwards ? length - done - n : done;
        // A short count counts as failure, and the blocks moved before it stay moved.
        if (ReadAt(fd, block.get(), n, from + at) != n) {
            error = kFileErrorShortRead;
            return false;
        }
        if (WriteAt(fd, block.get(), n, to + at) != n) {
            error = kFileErrorShortWrite;
            return false;
        }
        done += n;
    }
    return true;
}

void file::InsertGap(int offset, const void* data, std::uint16_t count) {
    error = 0;
    if (offset < 0) {
        error = kFileErrorInvalid;
        return;
    }
    const int size = GetSize();
    // With size 300, offset 100 and count 50, the file grows to 350 and 200 bytes move from 100 to
    // 150. At or past the end nothing has to move.
    if (size < 0 || SetSize(size + count) != 0) return;
    if (offset < size && !MoveBytes(offset, offset + static_cast<long>(count), size - offset)) return;
    // Null data leaves the gap holding the bytes that were there before the move.
    if (data && WriteAt(fd, data, count, offset) != count) error = kFileErrorShortWrite;
}

// Returns the new size, or -1 on failure. A range that starts at or past the end removes nothing
// and returns the old size.
int file::DeleteRange(int offset, std::uint16_t count) {
    error = 0;
    if (offset < 0) {
        error = kFileErrorInvalid;
        return -1;
    }
    const int size = GetSize();
    if (size < 0) return -1;
    if (count == 0 || offset >= size) return size;
    const long tail = static_cast<long>(size) - (offset + static_cast<long>(count));
    if (tail <= 0) {
        // The range reaches the end: only the cut is left to do.
        return Truncate(offset) == 0 ? offset : -1;
    }
    // With size 300, offset 100 and count 50, the 150 bytes from 150 on move to 100 and the file
    // is cut to 250. Cutting first would lose the tail.
    if (!MoveBytes(offset + static_cast<long>(count), offset, tail)) return -1;
    return Truncate(size - count) == 0 ? size - count : -1;
}

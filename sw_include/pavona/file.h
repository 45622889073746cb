// A small class over a POSIX file descriptor: system-call failures become
// its own error codes, and whole-file operations (size, grow, shorten, insert
// or remove a byte range) move the tail of the file in blocks.
#pragma once

#include <cstdint>

// Error codes left in file::GetError().
enum : int {
    kFileErrorOther = 2048,       // any other failure
    kFileErrorNoMemory = 2049,    // no memory for the copy block
    kFileErrorNotFound = 2050,    // ENOENT
    kFileErrorTooMany = 2051,     // EMFILE
    kFileErrorAccess = 2054,      // EACCES
    kFileErrorDiskFull = 2056,    // ENOSPC
    kFileErrorInvalid = 2057,     // EINVAL (and a size or offset that cannot be)
    kFileErrorShortWrite = 2058,  // fewer bytes written than asked
    kFileErrorShortRead = 2059,   // fewer bytes read than asked
};

// Mode bits of file::Open.
enum : std::uint16_t {
    kFileCreate = 1,
    kFileTruncate = 2,
    kFileAppendPosition = 4,  // positioned at the end after opening
    kFileReadOnly = 8,        // without it the file is opened read-write
};

// The current offset of a descriptor.
int FileTell(int fd);
// Grows the file to size (the gap reads as zeros): 0; the same size: 0; a
// smaller size changes nothing and gives 13.
int FileExtend(int fd, int size);

class file {
public:
    file() = default;
    // Does not close the descriptor.
    ~file() = default;

    int GetError() const { return error; }
    int GetHandle() const { return fd; }

    // Created files get permissions 0600, or 0400 when opened read-only.
    void Open(const char* path, std::uint16_t mode);
    int Close();
    // 1 when the file opens for reading (it is closed again), else 0.
    int Exists(const char* path);
    int Remove(const char* path);

    int Read(void* buffer, std::uint16_t count);
    int Write(const void* buffer, std::uint16_t count);
    int Tell();
    int Seek(int offset, int whence);

    int GetSize();
    int GetSizeOf(const char* path);
    // Grows the file, keeping the position; 0, or -1 with the error set. A
    // smaller size is refused with kFileErrorInvalid (Truncate shortens).
    int SetSize(int size);
    // Cuts the file to size, keeping the position; 0, or -1 with the error.
    int Truncate(int size);

    // Makes room for count bytes at offset (the rest of the file moves up)
    // and writes data there when given.
    void InsertGap(int offset, const void* data, std::uint16_t count);
    // Removes count bytes at offset: the rest moves down and the file gets
    // shorter. Returns the new size, or -1 with the error set.
    int DeleteRange(int offset, std::uint16_t count);

private:
    // Moves [from, from + length) to to, in blocks, from the end down when
    // moving up. Sets the error and returns false at the first failure.
    bool MoveBytes(long from, long to, long length);

    int error = 0;
    int fd = -1;
    std::uint16_t openFlags = 0;
};

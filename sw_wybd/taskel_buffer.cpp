// The growable byte buffer of the transport library.
#include "taskel.h"

#include <common/component_id.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Keeps bytes in one malloc block with a capacity, a used length and a cursor. Append and insert
// ask ensureRoom for space, which goes through buffer_grow and buffer_resize to mem_resize, where
// the content moves to a new block. Pointers into data are therefore stale after a call that grows
// or resizes. A failed growth leaves the old block and its content in place.
[[gnu::used]] constexpr auto kRecord =
    componentid::make(componentid::kKindLibrary, {1, 0, 0, 0}, {8, 2, 2002}, "Taskel Library");

constexpr std::size_t kSizeMax = std::numeric_limits<std::size_t>::max();

// Makes room for n more used bytes, growing by at least one step.
int ensureRoom(taskel_buffer* buffer, std::size_t n) {
    // Compared by subtraction because used + n itself could wrap round.
    if (n > kSizeMax - buffer->used) return -1;
    const std::size_t needed = buffer->used + n;
    if (needed <= buffer->capacity) return 0;
    // With capacity 4096, used 4000 and n 200, the shortfall is 104; buffer_grow raises it to the
    // step of 4096, giving 8192.
    return buffer_grow(buffer, needed - buffer->capacity);
}

}  // namespace

const std::uint8_t* taskel_identification(std::size_t* size) {
    if (size) *size = kRecord.size();
    return kRecord.data();
}

void* mem_resize(void* block, std::size_t length, std::size_t size) {
    if (size == 0) {
        std::free(block);
        return nullptr;
    }
    void* fresh = std::malloc(size);
    if (!fresh) return nullptr;
    if (block) std::memcpy(fresh, block, std::min(length, size));
    std::free(block);
    return fresh;
}

// Overwrites the record without freeing a block it holds, so a buffer in use must go through
// buffer_free first.
int buffer_init(taskel_buffer* buffer, std::size_t size) {
    if (!buffer) return -1;
    *buffer = taskel_buffer{};
    buffer->step = kBufferStep;
    if (size == 0) return 0;
    buffer->data = static_cast<std::uint8_t*>(std::malloc(size));
    if (!buffer->data) return -1;
    buffer->capacity = size;
    return 0;
}

// A buffer without a block yields -1. Freeing also clears the step, so until the next buffer_init
// growth adds exactly the missing bytes.
int buffer_free(taskel_buffer* buffer) {
    if (!buffer || !buffer->data) return -1;
    std::free(buffer->data);
    *buffer = taskel_buffer{};
    return 0;
}

int buffer_resize(taskel_buffer* buffer, std::size_t size) {
    if (!buffer) return -1;
    auto* fresh = static_cast<std::uint8_t*>(mem_resize(buffer->data, buffer->used, size));
    // Null means failure only for a non-zero size; for size 0 it is the expected result.
    if (!fresh && size != 0) return -1;
    buffer->data = fresh;
    buffer->capacity = size;
    // A shrunk block holds no more than its size; the cursor returns to the
    // start when its offset no longer lies inside.
    buffer->used = std::min(buffer->used, size);
    if (buffer->cursor > size) buffer->cursor = 0;
    return 0;
}

int buffer_grow(taskel_buffer* buffer, std::size_t n) {
    if (!buffer) return -1;
    const std::size_t by = std::max(buffer->step, n);
    if (by > kSizeMax - buffer->capacity) return -1;
    return buffer_resize(buffer, buffer->capacity + by);
}

// The bytes must not lie in this buffer, because growing frees the old block before they are
// copied.
int buffer_append(taskel_buffer* buffer, const void* bytes, std::size_t n) {
    if (!buffer || (!bytes && n)) return -1;
    if (ensureRoom(buffer, n) != 0) return -1;
    if (n) std::memcpy(buffer->data + buffer->used, bytes, n);
    buffer->used += n;
    return 0;
}

int buffer_append_string(taskel_buffer* buffer, const char* text) {
    if (!text) return -1;
    return buffer_append(buffer, text, std::strlen(text));
}

int buffer_insert(taskel_buffer* buffer, std::size_t offset, const void* bytes, std::size_t n) {
    if (!buffer || offset > buffer->used) return -1;
    if (ensureRoom(buffer, n) != 0) return -1;
    if (n == 0) return 0;
    std::uint8_t* at = buffer->data + offset;
    // The ranges may overlap, hence memmove: with used 10, offset 4 and n 3, six bytes move from 4
    // to 7.
    std::memmove(at + n, at, buffer->used - offset);
    if (bytes)
        std::memcpy(at, bytes, n);
    else
        std::memset(at, 0, n);
    buffer->used += n;
    return 0;
}

int buffer_insert_string(taskel_buffer* buffer, std::size_t offset, const char* text) {
    if (!text) return -1;
    return buffer_insert(buffer, offset, text, std::strlen(text));
}

int buffer_remove(taskel_buffer* buffer, std::size_t position, std::size_t n) {
    // Position is tested first so that the subtraction cannot wrap.
    if (!buffer || position > buffer->used || n > buffer->used - position) return -1;
    if (n == 0) return 0;
    std::uint8_t* at = buffer->data + position;
    std::memmove(at, at + n, buffer->used - position - n);
    buffer->used -= n;
    return 0;
}

// The keyboard half of the screen and keyboard layer: the key ring and the
// key decoder with its prefix rules.
#include <pavona/screen.h>

#include <array>
#include <cstdlib>

#include "screen_internal.h"

namespace pavona {
namespace {

// Ten slots; empty when the indexes are equal, so at most nine keys wait.
std::array<int, 10> ring{};
std::size_t writeIndex = 0;
std::size_t readIndex = 0;

void DefaultEndOfInput() {
    ScreenExit();
    std::exit(1);
}
void (*endOfInput)() = DefaultEndOfInput;
bool inputEnded = false;  // the last blocking read met the end of input

bool RingEmpty() { return readIndex == writeIndex; }
bool RingFull() { return (writeIndex + 1) % ring.size() == readIndex; }

int TakeFromRing() {
    const int key = ring[readIndex];
    readIndex = (readIndex + 1) % ring.size();
    return key;
}

// One read of the display. A resize repaints the screen and is no key.
// While the terminal is too small for the screen every key is dropped and
// the read waits (even a poll) for the resize that makes it large enough.
int ReadDisplayKey(Display* d, bool wait) {
    for (;;) {
        const bool tooSmall = ScreenIsTooSmall() != 0;
        const int key = d->ReadKey(wait || tooSmall);
        RepaintIfResized();
        if (key == kResized) continue;
        if (tooSmall && key != kEndOfInput) continue;
        return key;
    }
}

// The next key from the ring, else one blocking read.
int NextKey() {
    if (!RingEmpty()) {
        inputEnded = false;
        return TakeFromRing();
    }
    Display* d = ActiveDisplay();
    const int key = d ? ReadDisplayKey(d, true) : kEndOfInput;
    inputEnded = key < 0;
    if (key >= 0) return key;
    endOfInput();
    return kKeyEscape;
}

// The key that arrived together with a prefix, or -1 when none did.
int FollowingKey() {
    if (!RingEmpty() || PollKey()) return NextKey();
    return -1;
}

}  // namespace

void ResetKeyRing() {
    readIndex = writeIndex = 0;
    inputEnded = false;
}

}  // namespace pavona

using namespace pavona;

int PollKey() {
    // A full ring already holds a waiting key; reading on would overwrite it.
    if (RingFull()) return 1;
    Display* d = ActiveDisplay();
    if (!d) return 0;
    const int key = ReadDisplayKey(d, false);
    if (key < 0) return 0;
    ring[writeIndex] = key;
    writeIndex = (writeIndex + 1) % ring.size();
    return 1;
}

int GetKey() {
    int key = NextKey();
    if (key == 0 || key == 224) {
        // The PC console sends extended keys as a 0 or 224 byte and the scan
        // code together; a prefix byte on its own (Ctrl+Space gives 0) is
        // returned as it is rather than waiting for a key that never comes.
        const int next = FollowingKey();
        if (next >= 0) key = next + kKeyPrefixed;
    }
    if (key == kKeyEscape && PollKey()) return GetKey() + kKeyPrefixed;
    return key;
}

int FlushKeys() {
    ResetKeyRing();
    while (PollKey()) GetKey();
    return 0;
}

int KeyboardHasEnded() { return inputEnded ? 1 : 0; }

void SetEndOfInputHandler(void (*handler)()) { endOfInput = handler ? handler : DefaultEndOfInput; }

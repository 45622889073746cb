#include <vemorlib/report_text.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <string>

#include <common/cp437_text.h>

namespace {

std::size_t TextLength(const char* text) { return text ? std::strlen(text) : 0; }

// Opens without following a symbolic link and without waiting for the other
// end of a pipe, and keeps the descriptor only for a regular file.
int OpenRegular(const char* fileName, int flags) {
    const int fd = ::open(fileName, flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

char ShortNameChar(char c) {
    if ((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || c == '_') return c;
    if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
    return 'X';
}

// Copies up to n characters of part into out in 8.3 form and pads with blanks.
void PutShortPart(const char* part, std::size_t partLength, char* out, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) out[i] = i < partLength ? ShortNameChar(part[i]) : ' ';
}

}  // namespace

CReportText::~CReportText() { Close(); }

bool CReportText::Exists(const char* fileName) const {
    if (callback_ || !fileName || !*fileName) return false;
    const int fd = ::open(fileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == ELOOP;
    ::close(fd);
    return true;
}

int CReportText::Create(const char* fileName, bool overwrite) {
    if (callback_) return 0;
    Close();
    if (!fileName || !*fileName) return kCannotCreate;
    // Without overwrite the name must be new: O_EXCL makes that one step, so
    // nothing can be slipped under the name between a check and the open.
    const int fd = OpenRegular(fileName, O_WRONLY | O_CREAT | (overwrite ? 0 : O_EXCL));
    if (fd < 0) return kCannotCreate;
    // Emptied only now that it is known to be a regular file of our choosing.
    const int blocking = ::fcntl(fd, F_GETFL);
    if ((overwrite && ::ftruncate(fd, 0) != 0) || blocking < 0 ||
        ::fcntl(fd, F_SETFL, blocking & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return kCannotCreate;
    }
    file_ = ::fdopen(fd, "w");
    if (!file_) {
        ::close(fd);
        return kCannotCreate;
    }
    return 0;
}

int CReportText::Close() {
    const bool lost = file_ && std::fclose(file_) != 0;
    file_ = nullptr;
    return lost ? kCannotWrite : 0;
}

bool CReportText::Indent() {
    if (level_ >= kMaxIndentLevel) return false;
    ++level_;
    return true;
}

bool CReportText::Unindent() {
    if (level_ <= 0) return false;
    --level_;
    return true;
}

bool CReportText::Reserve(std::uint64_t n) {
    if (n > UINT32_MAX) return false;
    const auto size = static_cast<std::uint32_t>(n);
    return line_.Size() >= size || line_.SetSize(size);
}

int CReportText::Emit(std::uint32_t length, bool newline) {
    char* line = line_.GetPtr(0);
    if (callback_) {
        line[length] = '\0';
        callback_(line);
        return 1;
    }
    line[length] = '\0';
    if (!file_) return -1;
    // The screen shows code page 437; a text file read on the host is UTF-8.
    std::string text = cp437::ToUtf8(line, length);
    if (newline) text.push_back('\n');
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file_);
    if (written != text.size() || std::ferror(file_)) return -1;
    return written > INT_MAX ? INT_MAX : static_cast<int>(written);
}

int CReportText::Write(const char* text, bool newline) {
    const std::size_t indent = static_cast<std::size_t>(IndentBlanks());
    const std::size_t textLength = TextLength(text);
    const std::uint64_t length = std::uint64_t{indent} + textLength;
    if (!Reserve(length + 2)) return 0;
    char* line = line_.GetPtr(0);
    std::memset(line, ' ', indent);
    if (textLength) std::memcpy(line + indent, text, textLength);
    return Emit(static_cast<std::uint32_t>(length), newline);
}

int CReportText::WriteEmptyLines(int n) {
    int result = 1;
    for (int i = 0; i < n; ++i) {
        result = Write("", true);
        if (result < 0) break;
    }
    return result;
}

int CReportText::WriteHeading(const char* text, int level, bool centred) {
    CVemorString heading(text);
    if (heading.Length() != static_cast<std::int64_t>(TextLength(text))) return 0;  // out of memory
    if (level != 0) {
        rule_ = CVemorString(level == 1 ? '-' : '=', heading.Length());
        if (centred) rule_ = rule_.Center(width_);
    }
    if (centred) heading = heading.Center(width_);
    int result = Write(heading.Text(), true);
    if (result > 0 && level != 0) result = Write(rule_.Text(), true);
    return result;
}

int CReportText::WriteRule() {
    if (rule_.Length() == 0) return 0;
    return Write(rule_.Text(), true);
}

int CReportText::WriteFields(const char* const* texts, const int* columns, int count) {
    std::size_t lengths[4] = {};
    std::uint64_t starts[4] = {};
    std::uint64_t end = 0;
    // A field that cannot start at its column follows the text before it
    // after one blank, so that a key never runs into a value.
    std::uint64_t earliest = 0;
    for (int i = 0; i < count; ++i) {
        lengths[i] = TextLength(texts[i]);
        starts[i] = std::max({end, lengths[i] ? earliest : 0, static_cast<std::uint64_t>(columns[i])});
        end = starts[i] + lengths[i];
        if (lengths[i]) earliest = end + 1;
    }
    const std::uint32_t indent = static_cast<std::uint32_t>(IndentBlanks());
    const std::uint64_t length = end + indent;
    if (!Reserve(length + 2 > kMinFieldLine ? length + 2 : kMinFieldLine)) return 0;
    line_.Fill(' ');
    char* line = line_.GetPtr(0);
    for (int i = 0; i < count; ++i)
        if (lengths[i]) std::memcpy(line + starts[i], texts[i], lengths[i]);
    line_.Shift(static_cast<int>(indent));
    std::memset(line, ' ', indent);
    // The screen view is as wide as the report; a file keeps the whole line.
    if (callback_ && length > static_cast<std::uint64_t>(width_))
        return Emit(static_cast<std::uint32_t>(width_), true);
    return Emit(static_cast<std::uint32_t>(length), true);
}

int CReportText::WriteKeyValue(const char* key, const char* value) {
    const char* const texts[] = {key, value};
    static constexpr int kColumns[] = {0, kValueColumn};
    return WriteFields(texts, kColumns, 2);
}

int CReportText::WriteColumns(const char* key1, const char* value1, const char* key2, const char* value2) {
    const char* const texts[] = {key1, value1, key2, value2};
    static constexpr int kColumns[] = {0, kValueColumn, kSecondKeyColumn, kSecondValueColumn};
    return WriteFields(texts, kColumns, 4);
}

char* CReportText::ToShortFileName(const char* name, char (&result)[kShortNameSize]) {
    const char* last = name ? name : "";
    for (const char* p = last; *p; ++p)
        if (*p == ':' || *p == '\\' || *p == '/') last = p + 1;
    const char* dot = std::strchr(last, '.');
    const std::size_t baseLength = dot ? static_cast<std::size_t>(dot - last) : std::strlen(last);
    const char* extension = dot ? dot + 1 : "";
    PutShortPart(last, baseLength, result, 8);
    PutShortPart(extension, std::strlen(extension), result + 8, 3);
    result[11] = '\0';
    return result;
}

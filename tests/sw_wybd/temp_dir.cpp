/*
 * Makes a uniquely named directory, fills it with files on request and deletes the whole tree when
 * the object goes.
 */
#include "temp_dir.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "wybd-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string.
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
}

TempDir::~TempDir() {
    // With an error code remove_all reports failure without throwing, which a destructor must not
    // do.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::write(const std::string& name, const std::string& contents, unsigned mode) const {
    const std::string where = file(name);
    // The temporary stream closes at the end of this statement, so the contents are written out
    // before the mode changes.
    std::ofstream(where, std::ios::binary | std::ios::trunc) << contents;
    ::chmod(where.c_str(), mode);
    return where;
}

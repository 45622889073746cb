// A private temporary directory for one test, removed with everything in it.
#pragma once

#include <string>

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }
    // Writes a file with the given mode and returns its path.
    std::string write(const std::string& name, const std::string& contents, unsigned mode = 0644) const;

private:
    std::string path_;
};

// The statistics windows' log files.
#pragma once

#include <cstdio>

// Opens name for writing, emptied, as a regular file of its own: a symbolic
// link in its place is not followed and nothing but a regular file is
// written (the console runs as the super user). Null when it cannot be.
std::FILE* OpenStatLog(const char* name);

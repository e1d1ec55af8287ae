#pragma once

#include <optional>
#include <string>

namespace common::ftools {

/// Any kind of file counts, a folder too.
bool FileExists(const char* path);
bool FileExists(const std::string& path);

/// Creates the file with exactly `mode`; leaves an existing one as it is. False when it cannot be written.
bool touchFile(const char* path, unsigned int mode);
bool touchFile(const std::string& path, unsigned int mode);

/// A file's bytes; nothing when it cannot be read.
std::optional<std::string> read_file(const std::string& path);

}  // namespace common::ftools

#include "common/ftools.h"

#include <array>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace common::ftools {

bool FileExists(const char* path) {
    struct stat about {};
    return path != nullptr && stat(path, &about) == 0;
}

bool FileExists(const std::string& path) {
    return FileExists(path.c_str());
}

bool touchFile(const char* path, unsigned int mode) {
    if (path == nullptr) {
        return false;
    }
    constexpr int kFlags = O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC;
    const int created = open(path, kFlags | O_CREAT | O_EXCL, mode);
    const int file = created >= 0 ? created : open(path, kFlags);
    if (file < 0) {
        return false;
    }
    // Not by clearing the umask: all threads share it.
    const bool mode_is_right = created < 0 || fchmod(file, mode) == 0;
    close(file);
    return mode_is_right;
}

bool touchFile(const std::string& path, unsigned int mode) {
    return touchFile(path.c_str(), mode);
}

std::optional<std::string> read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes;
    std::array<char, 16384> chunk{};
    while (file) {
        file.read(chunk.data(), chunk.size());
        bytes.append(chunk.data(), static_cast<std::size_t>(file.gcount()));
    }
    return file.eof() ? std::optional(std::move(bytes)) : std::nullopt;
}

}  // namespace common::ftools

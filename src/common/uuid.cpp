#include "common/uuid.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <system_error>

#include <fmt/format.h>
#include <unistd.h>

namespace common::uuid {

std::string random_uuid() {
    std::array<unsigned char, 16> bytes{};
    if (getentropy(bytes.data(), bytes.size()) != 0) {
        throw std::system_error(errno, std::generic_category(), "getentropy");
    }
    bytes[6] = (bytes[6] & 0x0f) | 0x40;  // The version.
    bytes[8] = (bytes[8] & 0x3f) | 0x80;  // The variant.
    const auto group = [&](std::size_t from, std::size_t count) {
        return fmt::format("{:02x}", fmt::join(std::span(bytes).subspan(from, count), ""));
    };
    return fmt::format("{}-{}-{}-{}-{}", group(0, 4), group(4, 2), group(6, 2), group(8, 2), group(10, 6));
}

char* random_uuid(char* buffer) {
    const auto text = random_uuid();
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return buffer;
}

}  // namespace common::uuid

#pragma once

#include <string>

namespace common::uuid {

/// A version 4 UUID from the system's random generator.
std::string random_uuid();

/// The same, with its terminator, into a buffer of at least 37 bytes. Returns the buffer.
char* random_uuid(char* buffer);

}  // namespace common::uuid

#pragma once

#include <cstddef>

#include "common/secrets/piece.h"

/// Secrets by name: a JSON member or URL parameter whose name tells a secret, what follows "Bearer ", and the password
/// of a URL.
namespace common::secrets::internal {

/// No text shorter than this holds a secret by name: "pwd=x".
constexpr std::size_t kShortestNamed = 5;

/// Marks the secrets that the piece holds by name; where the piece is part of a deeper reading, only those that a
/// change tells.
void find_by_name(const Piece& piece, Marks& marks, Changes changes);

}  // namespace common::secrets::internal

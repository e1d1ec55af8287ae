#pragma once

#include "common/secrets/marks.h"

/// Secrets by value: what a request remembers, and where a text holds it.
namespace common::secrets::internal {

/// Marks each value that the piece holds of those that this thread remembers; where the piece is part of a deeper
/// reading, only where a change stands in it.
void find_by_value(const Piece& piece, Marks& marks, Changes changes);

}  // namespace common::secrets::internal

#pragma once

#include <cstddef>

#include "common/secrets/piece.h"

/// Secrets by value: what a request remembers, and where a text holds it.
namespace common::secrets::internal {

/// What finds the values that this thread remembers: the bytes that it holds, and the steps that making it took. For
/// the tests only.
struct Made {
    std::size_t bytes = 0;
    std::size_t steps = 0;
};
Made made_of_remembered();

/// Whether this thread's request had to let go of a value that it was to remember, or could not take one: any of its
/// lines may then hold a secret that the mask does not know.
bool forgot_some();
/// The length of the shortest value that this thread remembers; npos for none.
std::size_t shortest_remembered();

/// The length of the longest value that this thread remembers, as it is found: a run of a longer one.
std::size_t longest_remembered();

/// Marks each value that the piece holds of those that this thread remembers, all of them in one pass; where the piece
/// is part of a deeper reading, only those that a change stands in or beside, as the others were found before.
void find_by_value(const Piece& piece, Marks& marks, Changes changes);

}  // namespace common::secrets::internal

#pragma once

#include <cstddef>
#include <string_view>

#include "common/secrets/marks.h"

/// What the parts of the mask speak of: where a secret stands, and the pieces of a reading that are searched.
namespace common::secrets::internal {

/// Where a secret stands in a text.
struct Span {
    std::size_t begin;
    std::size_t end;
};

inline bool is_quote(char c) {
    return c == '"' || c == '\'';
}

struct Piece {
    std::string_view text;
    std::size_t offset;  ///< Where it stands in its reading.
    bool opened;         ///< Its start counts as a quote: the content of a quoted string.
    bool closed;         ///< Its end counts as a quote.
};

/// Where a reading has its escapes undone, the bytes that they became: elsewhere it reads as the reading before it,
/// which has been searched. None for the text as it stands.
using Changes = const Marks*;

}  // namespace common::secrets::internal

#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/secrets/piece.h"
#include "common/secrets/search.h"

/// The password of a URL.
namespace common::secrets::internal {

/// user:password@host, the userinfo of an address whose authority begins at `authority`: from the first ':' to the
/// last '@' before the first of `ends`, where the address ends as the reader tells it.
std::optional<Span> userinfo_password(std::string_view text, std::size_t authority, const Bytes& ends);

/// Where a URL ends in the log's text: at its path, query or fragment, at a blank, and at a JSON string's quote, which
/// no userinfo holds. Its userinfo may hold a single quote and any other sub-delimiter.
constexpr Bytes kEndsInText("/?#\" \t\r\n");

}  // namespace common::secrets::internal

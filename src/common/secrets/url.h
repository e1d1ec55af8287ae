#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "common/secrets/marks.h"

/// The password of a URL.
namespace common::secrets::internal {

/// scheme://user:password@host, as a URL's userinfo reads: up to the last '@' before the authority ends, which may
/// hold a quote and any other sub-delimiter. A JSON string's quote, which no userinfo holds, ends it too.
std::optional<Span> url_password(std::string_view text, std::size_t authority);

}  // namespace common::secrets::internal

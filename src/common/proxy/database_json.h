#pragma once

#include <optional>
#include <string_view>

#include "common/json.h"

namespace tvgate::data {

/// A JSON text that the database gave, as the tree that `common::_js::parse` makes of it, but read without the copies
/// that it takes on the way: each string takes the room of its text once. A stored order carries a partner's whole
/// request, whose strings may be long. Nothing for a text that is not one whole JSON value.
std::optional<common::Json> parse_database_json(std::string_view text);

}  // namespace tvgate::data

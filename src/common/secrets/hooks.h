#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

/// What the unit tests of the mask look into; no part of the gateway includes it. Defined only where the mask is built
/// with TVGATE_MASK_HOOKS, in a copy of its library that the tests link: the product's library has none of it.
namespace common::secrets::detail {

/// `mask` as it works on a text of more than 4 GiB.
std::string mask_with_wide_positions(std::string_view text);

/// `mask_within_budget` as it would work if its positions were 16 bits wide, and wider only for a longer text.
std::optional<std::string> mask_with_16_bit_positions(std::string_view text);

/// The most memory that one reading of `text` with its escapes undone holds, in bytes.
std::size_t largest_reading(std::string_view text);

/// The bytes that the searches of `mask` compare as it masks `text`.
std::size_t work_of(std::string_view text);

/// The bytes that the searches of this thread have compared since the last mask began, there or in what the request
/// gives to remember.
std::size_t work_done();

/// The bytes that what finds this thread's remembered values holds, and the steps that making it took.
std::pair<std::size_t, std::size_t> made_of_remembered();

/// Has `mask_within_budget` allow this thread `per_byte` bytes of work for each byte of a text, and nothing besides;
/// 0 restores what it allows by default.
void set_budget_per_byte(std::size_t per_byte);

}  // namespace common::secrets::detail

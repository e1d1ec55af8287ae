#pragma once

#include <optional>
#include <string>
#include <string_view>

/// Keys, tokens and passwords: comparing them, and keeping them out of the log.
///
/// Every log line passes through `mask`, so a handler may log URLs and JSON as they are. A secret is found
///  - by its name, as a JSON member or URL parameter ("apikey", "cbAuthToken", "password", ...), after "Bearer ", or
///    as the password of a URL;
///  - by its value, wherever it stands, once `remember` has seen it during the current request. That covers the
///    places without a telling name: a key block, which is named by its key, and the database's error messages.
/// Both are also found as JSON spells them within a string, and within JSON written into a string, up to four deep,
/// and as a URL spells them percent-encoded, up to twice over.
namespace common::secrets {

constexpr std::string_view kMask = "***";

/// `mask`, or nothing where masking `text` would cost more work than its length allows: the last guard against a
/// text built to slow the mask down. Nothing of such a text may be shown.
std::optional<std::string> mask_within_budget(std::string_view text);

/// The text with its secrets masked; all of it masked where `mask_within_budget` gives nothing.
std::string mask(std::string_view text);

/// Has `mask` hide this value on this thread, until the enclosing `Scope` ends: the value whole, or any run of 12 of
/// its bytes, since whoever quotes a secret may cut it short.
void remember(std::string_view value);

/// As `remember`, for a value that stays hidden however much else the request remembers: the node key, the database's
/// password, and a credential of the request once it matched a stored one.
void keep(std::string_view value);

/// Has `mask` hide exactly this value, and no shorter part of it, until the `Scope` ends: a credential that a caller
/// presents, before it is known to match a stored one. Else a made-up token would hide whatever holds 12 of its bytes.
void remember_whole(std::string_view value);

/// Remembers the password of every URL in `text` that names one (scheme://user:password@host), as written and
/// decoded.
void remember_url_password(std::string_view text);

/// Remembers the password of a URL that the gateway is to call, as its HTTP client reads it, as written and decoded. A
/// URL without a scheme, such as a host "user:password@host", is read as http://.
void remember_url(std::string_view url);

/// The time for which values are remembered: one request.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();
};

namespace detail {

/// `mask` as it works on a text of more than 4 GiB.
std::string mask_with_wide_positions(std::string_view text);

/// `mask_within_budget` as it would work if its positions were 16 bits wide, and wider only for a longer text.
std::optional<std::string> mask_with_16_bit_positions(std::string_view text);

/// The most memory that one reading of `text` with its escapes undone holds, in bytes.
std::size_t largest_reading(std::string_view text);

/// The bytes that `mask` examines as it masks `text`.
std::size_t work_of(std::string_view text);

/// Has `mask_within_budget` allow this thread `per_byte` bytes of work for each byte of a text, and nothing besides;
/// 0 restores what it allows by default.
void set_budget_per_byte(std::size_t per_byte);

}  // namespace detail

/// Equality, in a time that does not tell where the two differ.
bool equal(std::string_view given, std::string_view expected);

/// As `equal`, but an empty `expected` matches nothing: for keys that an operator may have left unset.
bool key_matches(std::string_view given, std::string_view expected);

}  // namespace common::secrets

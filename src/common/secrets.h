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

/// Has `mask` hide exactly this value, and no shorter part of it, until the `Scope` ends or it is refused: a
/// credential that a caller presents, while its route has not looked it up. Else a made-up token would hide whatever
/// holds 12 of its bytes. Under 6 bytes, as a remembered value, it is hidden only between quotes.
void present(std::string_view value);

/// As `present`, for a credential in one of the places where a request may give one: its query, its form, X-API-Key,
/// its bearer, or the member of its body that its route reads in their stead. Once its route has looked one of them
/// up, kept or refused, it has read the one it takes, and the others are refused as the caller's word.
void offer(std::string_view value);

/// The presented value matched no stored credential: it is the caller's word, not a secret of the gateway's, and is no
/// longer hidden by its value. Where the request gives it, its name still hides it: its parameter, its header, its
/// bearer, a bound value.
void refuse(std::string_view value);

/// The route reads no credential in the places where a request may give one: all that `offer` was given there is the
/// caller's word, as if each had been refused. For the routes that look up no credential at all.
void refuse_offered();

/// Remembers the password of an address that the gateway calls or hands to a client, read as the code that uses it
/// reads it, and as its operator wrote it: trimmed, from the first ':' after its scheme's "://" (or "//", or the start
/// of a host without a scheme, such as "user:password@host") to the last '@' of the address, even where a '/', '?' or
/// '#' stands in the password and the HTTP client refuses the address; as written and decoded.
void remember_url(std::string_view url);

/// The time for which values are remembered: one request.
class Scope {
public:
    Scope() = default;
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
    ~Scope();
};

/// Equality, in a time that does not tell where the two differ.
bool equal(std::string_view given, std::string_view expected);

/// As `equal`, but an empty `expected` matches nothing: for keys that an operator may have left unset.
bool key_matches(std::string_view given, std::string_view expected);

/// As `key_matches`, for a key that can match nothing but `expected`, such as the node key: a true one is kept as the
/// credential that the route looked up, a false one is refused at once, as the caller's word.
bool node_key_matches(std::string_view given, std::string_view expected);

}  // namespace common::secrets

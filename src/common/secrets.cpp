#include "common/secrets.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include <curl/curl.h>

namespace common::secrets {
namespace {

/// A shorter value is hidden only between quotes, or a key of "0" would blot out half of every line.
constexpr std::size_t kShortestUnquoted = 6;
/// What a request may have remembered at once, some 40,000 passwords. Past it, the oldest half is forgotten.
constexpr std::size_t kMostRememberedBytes = std::size_t{2} << 20U;
/// No key, token or password is longer: a longer value is not remembered.
constexpr std::size_t kLongestRemembered = std::size_t{64} << 10U;
constexpr auto npos = std::string_view::npos;
/// The shortest run of a longer remembered value that is masked wherever it stands.
constexpr std::size_t kRun = 12;

/// The bytes that the mask of the current text has examined, and how many it may examine.
struct Work {
    std::size_t examined = 0;
    std::size_t allowed = std::numeric_limits<std::size_t>::max();
};
// The mask's state is read at every step. The library is loaded with the program, so its thread's data stands at a
// fixed place, and no call is needed to find it.
[[gnu::tls_model("initial-exec")]] thread_local Work work;

struct OverBudget {};

void examine(std::size_t bytes) {
    auto& done = work;
    done.examined += bytes;
    if (done.examined > done.allowed) [[unlikely]] {
        throw OverBudget{};
    }
}

/// Where a secret stands in a text.
struct Span {
    std::size_t begin;
    std::size_t end;
};

/// A secret found by its name, and what told it: the name, the quotes and colon of a member, the "://" and '@' of a
/// URL's password, "Bearer ".
struct Found {
    Span value;
    Span cause;
};

// ---------------------------------------------------------------------------------------------------------------------
// Escapes: JSON's, and URLs' %XX.

enum class Escapes : std::uint8_t { Json, Percent };

/// One escape, or one byte that stands for itself.
struct Step {
    std::size_t consumed = 1;
    std::array<char, 4> bytes{};
    std::size_t produced = 0;  ///< 0 when the byte stands for itself.
};

/// The four hex digits that `text` begins with, in either case.
/// The value of a hex digit in either case; none for another byte. Escapes are read at nearly every byte of some
/// texts, so without a call.
constexpr std::optional<std::uint8_t> hex_digit(char c) {
    constexpr std::uint8_t kTen = 10;
    if (c >= '0' && c <= '9') {
        return static_cast<std::uint8_t>(c - '0');
    }
    if (c >= 'a' && c <= 'f') {
        return static_cast<std::uint8_t>(c - 'a' + kTen);
    }
    if (c >= 'A' && c <= 'F') {
        return static_cast<std::uint8_t>(c - 'A' + kTen);
    }
    return std::nullopt;
}

std::optional<char32_t> hex_unit(std::string_view text) {
    constexpr std::size_t kDigits = 4;
    constexpr unsigned kDigitBits = 4;
    if (text.size() < kDigits) {
        return std::nullopt;
    }
    char32_t unit = 0;
    for (const char c : text.substr(0, kDigits)) {
        const auto digit = hex_digit(c);
        if (!digit) {
            return std::nullopt;
        }
        unit = (unit << kDigitBits) | *digit;
    }
    return unit;
}

Step utf8(char32_t code, std::size_t consumed) {
    constexpr char32_t kOneByte = 0x80;
    constexpr char32_t kTwoBytes = 0x800;
    constexpr char32_t kThreeBytes = 0x10000;
    constexpr unsigned kPayloadBits = 6;
    constexpr char32_t kPayload = 0x3f;
    const auto byte = [](char32_t bits) { return static_cast<char>(bits); };
    const auto tail = [&](int shift) { return byte(0x80 | ((code >> (kPayloadBits * shift)) & kPayload)); };
    if (code < kOneByte) {
        return {consumed, {byte(code)}, 1};
    }
    if (code < kTwoBytes) {
        return {consumed, {byte(0xc0 | (code >> kPayloadBits)), tail(0)}, 2};
    }
    if (code < kThreeBytes) {
        return {consumed, {byte(0xe0 | (code >> (2 * kPayloadBits))), tail(1), tail(0)}, 3};
    }
    return {consumed, {byte(0xf0 | (code >> (3 * kPayloadBits))), tail(2), tail(1), tail(0)}, 4};
}

/// The JSON escape at the start of `text`: \" \\ \/ \b \f \n \r \t, or \uXXXX in either case, surrogate pairs joined.
Step json_escape(std::string_view text) {
    constexpr std::string_view kShort = "\"\\/bfnrt";
    constexpr std::string_view kMeaning = "\"\\/\b\f\n\r\t";
    constexpr std::size_t kUnicodeLength = 6;  // \uXXXX
    if (text.size() < 2 || text[0] != '\\') {
        return {};
    }
    if (const auto which = kShort.find(text[1]); which != npos) {
        return {2, {kMeaning[which]}, 1};
    }
    const auto unit = text.starts_with("\\u") ? hex_unit(text.substr(2)) : std::nullopt;
    if (!unit) {
        return {};
    }
    constexpr char32_t kHighFirst = 0xd800;
    constexpr char32_t kLowFirst = 0xdc00;
    constexpr char32_t kLowEnd = 0xe000;
    constexpr char32_t kSecondPlane = 0x10000;
    constexpr unsigned kSurrogateBits = 10;
    const auto low = text.substr(kUnicodeLength).starts_with("\\u")
                         ? hex_unit(text.substr(kUnicodeLength + 2)).value_or(char32_t{0})
                         : char32_t{0};
    if (*unit >= kHighFirst && *unit < kLowFirst && low >= kLowFirst && low < kLowEnd) {
        return utf8(kSecondPlane + ((*unit - kHighFirst) << kSurrogateBits) + (low - kLowFirst), 2 * kUnicodeLength);
    }
    return utf8(*unit, kUnicodeLength);  // A lone surrogate matches no value, which is well-formed UTF-8.
}

/// %XX, in either case, and '+' for a blank.
Step percent_escape(std::string_view text);

/// The text with its %XX undone: a URL's '+' stands for itself.
std::string percent_decoded(std::string_view text) {
    std::string decoded;
    for (std::size_t at = 0; at < text.size();) {
        const auto step = text[at] == '+' ? Step{} : percent_escape(text.substr(at));
        decoded.append(step.produced > 0 ? std::string_view(step.bytes.data(), step.produced) : text.substr(at, 1));
        at += step.consumed;
    }
    return decoded;
}

Step percent_escape(std::string_view text) {
    if (text.starts_with('+')) {
        return {1, {' '}, 1};
    }
    constexpr std::size_t kLength = 3;
    constexpr unsigned kDigitBits = 4;
    if (text.size() < kLength || text[0] != '%') {
        return {};
    }
    const auto high = hex_digit(text[1]);
    const auto low = hex_digit(text[2]);
    if (!high || !low) {
        return {};
    }
    return {kLength, {static_cast<char>((*high << kDigitBits) | *low)}, 1};
}

// ---------------------------------------------------------------------------------------------------------------------
// Secrets by name.

char ascii_lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool is_word_byte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

/// Whether a member or parameter of this name holds a secret: "apikey", "cbAuthToken", "dbpass", ...
bool is_secret_name(std::string_view name) {
    constexpr std::size_t kLongest = 64;  // A longer name is lowered on the heap.
    std::array<char, kLongest> buffer{};
    std::string long_name;
    char* lowered = buffer.data();
    if (name.size() > kLongest) {
        long_name.resize(name.size());
        lowered = long_name.data();
    }
    examine(name.size());
    std::ranges::transform(name, lowered, ascii_lower);
    const std::string_view word(lowered, name.size());
    return word.ends_with("key") || word.ends_with("pass") ||
           std::ranges::any_of(std::array{"token", "passw", "pwd", "secret", "authorization"},
                               [&](const char* part) { return word.find(part) != npos; });
}

/// The word that ends where `text` ends.
std::string_view last_word(std::string_view text) {
    auto begin = text.size();
    while (begin > 0 && is_word_byte(text[begin - 1])) {
        --begin;
    }
    examine(text.size() - begin + 1);
    return text.substr(begin);
}

/// Where the first of `stops` stands from `from` on, or the end of the text.
std::size_t end_of(std::string_view text, std::size_t from, std::string_view stops) {
    // A set's find_first_of calls memchr for every byte of the text.
    auto at = std::min(from, text.size());
    while (at < text.size() && std::ranges::find(stops, text[at]) == stops.end()) {
        ++at;
    }
    examine(at - std::min(from, at) + 1);
    return at;
}

bool is_blank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

/// Where the first byte that is none of `skipped` stands from `from` on, or the end of the text.
std::size_t end_of_run(std::string_view text, std::size_t from, std::string_view skipped) {
    auto at = std::min(from, text.size());
    while (at < text.size() && std::ranges::find(skipped, text[at]) != skipped.end()) {
        ++at;
    }
    examine(at - std::min(from, at) + 1);
    return at;
}

constexpr std::string_view kBlanks = " \t\r\n";

/// As `end_of`, but short of a backslash that escapes the quote where the value stops: that quote is JSON's `\"`, and
/// its backslash is no part of the value.
std::size_t end_of_unquoted(std::string_view text, std::size_t from, std::string_view stops) {
    const auto end = end_of(text, from, stops);
    if (end == text.size() || text[end] != '"') {
        return end;
    }
    auto backslashes = end;
    while (backslashes > from && text[backslashes - 1] == '\\') {
        --backslashes;
    }
    examine(end - backslashes);
    return (end - backslashes) % 2 == 1 ? end - 1 : end;
}

bool starts_ignoring_case(std::string_view text, std::string_view lower_prefix) {
    return text.size() >= lower_prefix.size() &&
           std::ranges::equal(text.substr(0, lower_prefix.size()), lower_prefix, {}, ascii_lower);
}

/// The end of the JSON value at `from`; the end of the text when the value was cut short.
std::size_t end_of_json_value(std::string_view text, std::size_t from) {
    if (text[from] == '"') {  // A string ends with its quote, even where a text that is no JSON goes on.
        for (auto at = from + 1; at < text.size(); ++at) {
            if (text[at] == '"') {
                examine(at - from);
                return at + 1;
            }
            at += text[at] == '\\' ? 1 : 0;
        }
        examine(text.size() - from);
        return text.size();
    }
    int depth = 0;
    bool in_string = false;
    for (auto at = from; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '"') {
            in_string = !in_string;
        } else if (in_string) {
            at += c == '\\' ? 1 : 0;
        } else if (c == '{' || c == '[') {
            ++depth;
        } else if (depth == 0 && (c == ',' || c == '}' || c == ']' || c == ' ')) {
            examine(at - from);
            return at;
        } else if (c == '}' || c == ']') {
            --depth;
        }
    }
    examine(text.size() - from);
    return text.size();
}

/// Where the last two quotes stand that no backslash escapes.
struct Quotes {
    std::size_t opened = npos;
    std::size_t closed = npos;
};

/// The member name between two quotes, with its JSON escapes undone, as in "passwor\u0064".
bool is_secret_member(std::string_view name) {
    if (name.find('\\') == npos) {
        return is_secret_name(last_word(name));
    }
    std::string read;
    for (std::size_t at = 0; at < name.size();) {
        const auto step = json_escape(name.substr(at));
        read.append(step.produced > 0 ? std::string_view(step.bytes.data(), step.produced) : name.substr(at, 1));
        at += step.consumed;
    }
    return is_secret_name(last_word(read));
}

// What tells a secret, `told` is asked whether it counts before its value is read, so that no value is read in vain:
// in a deeper reading, only what a change stands in counts.

/// "name": value
template <class Told>
std::optional<Found> member_value(std::string_view text, std::size_t colon, Quotes quotes, const Told& told) {
    auto blanks = colon;
    while (blanks > 0 && is_blank(text[blanks - 1])) {
        --blanks;
    }
    examine(colon - blanks + 1);
    const auto name_end = blanks - 1;
    if (blanks == 0 || name_end != quotes.closed) {
        return std::nullopt;
    }
    // Without its opening quote in sight, the name is the word before the closing one.
    const auto name = quotes.opened == npos ? last_word(text.substr(0, name_end))
                                            : text.substr(quotes.opened + 1, name_end - quotes.opened - 1);
    const auto after = end_of_run(text, colon + 1, kBlanks);
    const auto begin = after == text.size() ? npos : after;
    const auto cause = Span{quotes.opened == npos ? name_end - name.size() : quotes.opened, begin};
    if (begin == npos || !told(cause) || !is_secret_member(name)) {
        return std::nullopt;
    }
    return Found{{begin, end_of_json_value(text, begin)}, cause};
}

/// name=value, or name='value'
template <class Told>
std::optional<Found> parameter_value(std::string_view text, std::size_t equals, const Told& told) {
    const auto name = last_word(text.substr(0, equals));
    const auto begin = equals + 1;
    const auto cause = Span{equals - name.size(), begin + (text.substr(begin).starts_with('\'') ? 1 : 0)};
    if (!told(cause) || !is_secret_name(name)) {
        return std::nullopt;
    }
    const Span value = text.substr(begin).starts_with('\'') ? Span{begin + 1, end_of(text, begin + 1, "'")}
                                                            : Span{begin, end_of_unquoted(text, begin, "&'\" ")};
    return Found{value, cause};
}

/// scheme://user:password@host, as a URL's userinfo reads: up to the last '@' before the authority ends, which may
/// hold a quote and any other sub-delimiter. A JSON string's quote, which no userinfo holds, ends it too.
std::optional<Span> url_password(std::string_view text, std::size_t authority) {
    const auto end = end_of(text, authority, "/?#\" \t\r\n");
    const auto userinfo = text.substr(authority, end - authority);
    const auto at = userinfo.rfind('@');
    const auto colon = userinfo.substr(0, at).find(':');
    examine(2 * userinfo.size());
    if (at == npos || colon == npos) {
        return std::nullopt;
    }
    return Span{authority + colon + 1, authority + at};
}

bool may_introduce_secret(char c) {
    return c == ':' || c == '=' || c == 'B' || c == 'b';
}

constexpr std::string_view kBearer = "bearer ";

/// The secret that the character at `at` introduces, if it does and `told` takes it.
template <class Told>
std::optional<Found> secret_after(std::string_view text, std::size_t at, Quotes quotes, const Told& told) {
    switch (text[at]) {
        case ':':
            if (text.substr(at).starts_with("://")) {
                // Its '@' may be what a change became, so the authority is read first; it ends at the next '/'.
                const auto password = url_password(text, at + 3);
                if (password && told({at, password->end + 1})) {
                    return Found{*password, {at, password->end + 1}};
                }
                return std::nullopt;
            }
            return member_value(text, at, quotes, told);
        case '=':
            return parameter_value(text, at, told);
        case 'B':
        case 'b':
            if (starts_ignoring_case(text.substr(at), kBearer) && told({at, at + kBearer.size()})) {
                const auto begin = at + kBearer.size();
                return Found{{begin, end_of_unquoted(text, begin, " '\"")}, {at, begin}};
            }
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Secrets by value: each remembered value shorter than a run, and every run of the longer ones, so that a secret cut
// short by whoever quotes it is still found. Each is looked up at every byte of a text, which keeps the search linear.

/// Up to `kRun` bytes of a text, as two words, the rest zero.
struct Key {
    std::uint64_t head = 0;
    std::uint32_t tail = 0;
};

constexpr std::size_t kHeadBytes = sizeof(Key::head);

Key key_of(const char* bytes, std::size_t length) {
    Key key;
    std::memcpy(&key.head, bytes, std::min(length, kHeadBytes));
    if (length > kHeadBytes) {
        std::memcpy(&key.tail, bytes + kHeadBytes, length - kHeadBytes);
    }
    return key;
}

/// A key's 64 bits, well spread. Two keys that share them are taken for one: a text's 12 bytes that match a secret's
/// by chance, once in 2^64, are masked.
std::uint64_t fingerprint(const Key& key) {
    const auto mix = [](std::uint64_t bits) {
        constexpr unsigned kShift = 33;
        constexpr std::uint64_t kOne = 0xff51afd7ed558ccdULL;
        constexpr std::uint64_t kTwo = 0xc4ceb9fe1a85ec53ULL;
        bits = (bits ^ (bits >> kShift)) * kOne;
        bits = (bits ^ (bits >> kShift)) * kTwo;
        return bits ^ (bits >> kShift);
    };
    constexpr std::uint64_t kSeed = 0x9e3779b97f4a7c15ULL;
    const auto print = mix(key.head ^ mix(key.tail + kSeed));
    return print == 0 ? 1 : print;  // 0 marks a free slot.
}

/// Keys of one length, as fingerprints in a flat table that is at most half full: 8 to 32 bytes a key.
class Keys {
public:
    explicit Keys(std::size_t length) : length_(length), mask_(key_of(kAllBits.data(), length)) {}

    [[nodiscard]] std::size_t length() const { return length_; }

    /// Whether the key was new.
    bool add(const char* bytes) {
        if ((count_ + 1) * 2 > slots_.size()) {
            std::vector<std::uint64_t> old(slots_.size() * 2);
            old.swap(slots_);
            for (const auto print : old) {
                if (print != 0) {
                    *free_or_same(print) = print;
                }
            }
        }
        const auto print = fingerprint(key_of(bytes, length_));
        auto* slot = free_or_same(print);
        if (*slot == print) {
            return false;
        }
        *slot = print;
        ++count_;
        return true;
    }

    /// Whether the `kRun` bytes of `window` begin with a key; bytes past this length do not count.
    [[nodiscard]] bool begins(const Key& window) const {
        const auto print = fingerprint({window.head & mask_.head, window.tail & mask_.tail});
        for (auto at = print & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
            if (slots_[at] == print) {
                return true;
            }
            if (slots_[at] == 0) {
                return false;
            }
        }
    }

private:
    static constexpr std::array<char, sizeof(Key)> kAllBits = [] {
        std::array<char, sizeof(Key)> bits{};
        bits.fill(static_cast<char>(0xff));
        return bits;
    }();
    static constexpr std::size_t kFewestSlots = 16;

    std::uint64_t* free_or_same(std::uint64_t print) {
        auto at = print & (slots_.size() - 1);
        while (slots_[at] != 0 && slots_[at] != print) {
            at = (at + 1) & (slots_.size() - 1);
        }
        return &slots_[at];
    }

    std::size_t length_;
    Key mask_;
    std::vector<std::uint64_t> slots_ = std::vector<std::uint64_t>(kFewestSlots);
    std::size_t count_ = 0;
};

/// The first four bytes of every key of four bytes or more, as bits: nearly every byte of a text stops here.
class PrefixFilter {
public:
    static constexpr std::size_t kBytes = 4;

    void add(std::uint32_t prefix) {
        ++count_;
        if (count_ * kBitsPerPrefix <= std::size_t{1} << bits_) {
            mark(prefix);
            return;
        }
        while (count_ * kBitsPerPrefix > std::size_t{1} << bits_) {
            ++bits_;
        }
        words_.assign((std::size_t{1} << bits_) / kWordBits, 0);
        rebuild_needed_ = true;
    }

    /// After a growth, the prefixes are marked again by the one who holds them.
    [[nodiscard]] bool rebuild_needed() const { return rebuild_needed_; }
    void mark_again(std::uint32_t prefix) { mark(prefix); }
    void rebuilt() { rebuild_needed_ = false; }

    [[nodiscard]] bool may_hold(std::uint32_t prefix) const {
        const auto bit = bit_of(prefix);
        return (words_[bit / kWordBits] >> (bit % kWordBits) & 1U) != 0;
    }

private:
    static constexpr std::size_t kWordBits = 64;
    static constexpr std::size_t kBitsPerPrefix = 16;
    static constexpr unsigned kFewestBits = 12;

    [[nodiscard]] std::size_t bit_of(std::uint32_t prefix) const {
        constexpr std::uint64_t kSpread = 0x9e3779b97f4a7c15ULL;
        constexpr unsigned kWordWidth = 64;
        return static_cast<std::size_t>((prefix * kSpread) >> (kWordWidth - bits_));
    }

    void mark(std::uint32_t prefix) {
        const auto bit = bit_of(prefix);
        words_[bit / kWordBits] |= std::uint64_t{1} << (bit % kWordBits);
    }

    std::size_t count_ = 0;
    unsigned bits_ = kFewestBits;
    std::vector<std::uint64_t> words_ = std::vector<std::uint64_t>((std::size_t{1} << kFewestBits) / kWordBits);
    bool rebuild_needed_ = false;
};

std::uint32_t prefix_of(const Key& key) {
    std::uint32_t prefix = 0;
    std::memcpy(&prefix, &key.head, sizeof(prefix));
    return prefix;
}

/// What this thread remembers for the current request.
class Memory {
public:
    /// A kept value is never forgotten for the sake of others: there are few, and the gateway chose them.
    void remember(std::string_view value, bool kept) {
        if (value.empty() || value.size() > kLongestRemembered) {
            return;
        }
        if (kept) {
            if (kept_known_.contains(value)) {
                return;
            }
            kept_.emplace_back(value);
            kept_known_.insert(kept_.back());
            index(kept_.back());
            return;
        }
        if (known_.contains(value) || kept_known_.contains(value)) {
            return;
        }
        values_.emplace_back(value);
        known_.insert(values_.back());
        bytes_ += value.size();
        if (bytes_ <= kMostRememberedBytes) {
            index(values_.back());
            return;
        }
        while (bytes_ > kMostRememberedBytes / 2) {
            known_.erase(values_.front());
            bytes_ -= values_.front().size();
            values_.pop_front();
        }
        keys_.clear();
        prefixes_ = {};
        for (const auto* values : {&kept_, &values_}) {
            for (const auto& each : *values) {
                index(each);
            }
        }
    }

    /// A value that only it hides, whole: one that a caller presented and that matched nothing yet.
    void remember_whole(std::string_view value) {
        constexpr std::size_t kMostWhole = 16;  // A request presents a credential or two.
        if (value.empty() || value.size() > kLongestRemembered || whole_.size() == kMostWhole ||
            std::ranges::any_of(whole_, [&](const Whole& each) { return each.value == value; })) {
            return;
        }
        whole_.push_back(Whole::of(value));
    }

    /// A value to be found whole, as Knuth, Morris and Pratt find a word: a text is read once, byte by byte.
    struct Whole {
        std::string value;
        /// For each length of a match so far, the longest shorter match that it ends with.
        std::vector<std::size_t> fallback;

        static Whole of(std::string_view value) {
            Whole whole{.value = std::string(value), .fallback = std::vector<std::size_t>(value.size() + 1)};
            for (std::size_t at = 1, matched = 0; at < value.size(); ++at) {
                while (matched > 0 && value[at] != value[matched]) {
                    matched = whole.fallback[matched];
                }
                matched += value[at] == value[matched] ? 1 : 0;
                whole.fallback[at + 1] = matched;
            }
            return whole;
        }
    };

    [[nodiscard]] const std::vector<Whole>& whole() const { return whole_; }

    /// The keys to look for, shortest first.
    [[nodiscard]] const std::vector<Keys>& keys() const { return keys_; }
    [[nodiscard]] const PrefixFilter& prefixes() const { return prefixes_; }

private:
    void index(std::string_view value) {
        const auto length = std::min(value.size(), kRun);
        auto keys = std::ranges::find(keys_, length, &Keys::length);
        if (keys == keys_.end()) {
            keys = keys_.emplace(std::ranges::upper_bound(keys_, length, {}, &Keys::length), length);
        }
        for (std::size_t at = 0; at + length <= value.size(); ++at) {
            if (keys->add(value.data() + at) && length >= PrefixFilter::kBytes) {
                prefixes_.add(prefix_of(key_of(value.data() + at, length)));
            }
        }
        if (prefixes_.rebuild_needed()) {
            for (const auto* values : {&kept_, &values_}) {
                for (const auto& each : *values) {
                    for (std::size_t at = 0;
                         each.size() >= PrefixFilter::kBytes && at + std::min(each.size(), kRun) <= each.size(); ++at) {
                        prefixes_.mark_again(prefix_of(key_of(each.data() + at, PrefixFilter::kBytes)));
                    }
                }
            }
            prefixes_.rebuilt();
        }
    }

    std::deque<std::string> values_;  // A deque keeps its strings in place, so `known_` may point into them.
    std::unordered_set<std::string_view> known_;
    std::deque<std::string> kept_;
    std::unordered_set<std::string_view> kept_known_;
    std::vector<Whole> whole_;
    std::size_t bytes_ = 0;
    std::vector<Keys> keys_;
    PrefixFilter prefixes_;
};

[[gnu::tls_model("initial-exec")]] thread_local Memory memory;

// ---------------------------------------------------------------------------------------------------------------------
// What has been found, byte by byte, in one reading of a text.

class Marks {
public:
    explicit Marks(std::size_t size = 0) { resize(size); }

    void resize(std::size_t size) { words_.resize((size + kWordBits - 1) / kWordBits); }

    void set(std::size_t begin, std::size_t end) {
        for (auto at = begin; at < end;) {
            const auto bit = at % kWordBits;
            const auto count = std::min(kWordBits - bit, end - at);
            const auto bits = count == kWordBits ? ~std::uint64_t{0} : ((std::uint64_t{1} << count) - 1);
            words_[at / kWordBits] |= bits << bit;
            at += count;
        }
    }

    [[nodiscard]] bool any(std::size_t begin, std::size_t end) const { return next(begin, end, true) < end; }

    /// The first byte at or after `from` and before `end` that is marked, if `marked`, else that is not; else `end`.
    [[nodiscard]] std::size_t next(std::size_t from, std::size_t end, bool marked) const {
        for (auto at = from; at < end;) {
            const auto word = (marked ? words_[at / kWordBits] : ~words_[at / kWordBits]) >> (at % kWordBits);
            if (word != 0) {
                return std::min(end, at + static_cast<std::size_t>(std::countr_zero(word)));
            }
            at += kWordBits - at % kWordBits;
        }
        return end;
    }

    [[nodiscard]] std::size_t bytes_held() const { return words_.size() * sizeof(std::uint64_t); }

private:
    static constexpr std::size_t kWordBits = 64;
    std::vector<std::uint64_t> words_;
};

bool is_quote(char c) {
    return c == '"' || c == '\'';
}

struct Piece {
    std::string_view text;
    std::size_t offset;  ///< Where it stands in its reading.
    bool quoted;         ///< The content of a quoted string: its ends count as quotes.
};

/// Where a reading has its escapes undone, the bytes that they became: elsewhere it reads as the reading before it,
/// which has been searched. None for the text as it stands.
using Changes = const Marks*;

/// How far past the word that a change ends in, and the blanks after it, a name may end.
constexpr std::size_t kNameReach = 256;

/// Whether a backslash before this byte may begin a JSON escape.
bool is_escaped_by_json(char c) {
    switch (c) {
        case '"':
        case '\\':
        case '/':
        case 'b':
        case 'f':
        case 'n':
        case 'r':
        case 't':
        case 'u':
            return true;
        default:
            return false;
    }
}

/// Looks for secrets by name that a character at [from, to) of a piece introduces; where the piece is part of a deeper
/// reading, only those that a change tells. Returns where it stopped, which a secret may have taken past `to`.
std::size_t find_names_at(const Piece& piece, std::size_t from, std::size_t to, Marks& marks, Changes changes) {
    const auto text = piece.text;
    const auto told = [&](Span cause) {
        return changes == nullptr || changes->any(piece.offset + cause.begin, piece.offset + cause.end);
    };
    Quotes quotes;
    auto at = from;
    for (; at < std::min(to, text.size()); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && is_escaped_by_json(text[at + 1])) {
            ++at;  // An escaped quote opens no string, and \b is no bearer's 'b'.
        } else if (text[at] == '"') {
            quotes = {quotes.closed, at};
        } else if (may_introduce_secret(text[at])) {
            const auto found = secret_after(text, at, quotes, told);
            if (found && found->value.end > found->value.begin) {
                // "Bearer Bearer x", token=Bearer x: the value is but the prefix of the token after it.
                if (found->value.end - found->value.begin == kBearer.size() - 1 &&
                    starts_ignoring_case(text.substr(found->value.begin), kBearer)) {
                    at = found->value.begin - 1;
                    continue;
                }
                marks.set(piece.offset + found->value.begin, piece.offset + found->value.end);
                at = found->value.end - 1;
                quotes = {};
            }
        }
    }
    examine(at - std::min(at, from));
    return at;
}

void find_by_name(const Piece& piece, Marks& marks, Changes changes) {
    if (changes == nullptr) {
        find_names_at(piece, 0, piece.text.size(), marks, changes);
        return;
    }
    // Only where a change may stand in a name, or in what introduces its value: a URL's password reaches back to its
    // "://", and a name to the end of its word, its closing quote and the blanks after it.
    constexpr std::size_t kLongestIntroducer = 8;
    const auto text = piece.text;
    const auto end = piece.offset + text.size();
    std::size_t scanned = 0;
    for (auto change = changes->next(piece.offset, end, true); change < end;) {
        const auto unchanged = changes->next(change, end, false) - piece.offset;
        auto from = std::max(scanned, change - piece.offset - std::min(change - piece.offset, kLongestIntroducer));
        const auto run = text.substr(change - piece.offset, unchanged - (change - piece.offset));
        if (std::ranges::any_of(run, [](char c) { return c == ':' || c == '@'; })) {
            const auto in_authority = [](char c) { return c != '@' && c != '/' && c != ' ' && !is_quote(c); };
            auto authority = change - piece.offset;
            while (authority > scanned && in_authority(text[authority - 1])) {
                --authority;
            }
            examine(change - piece.offset - authority);
            if (authority >= 3 && text.substr(authority - 3, 3) == "://") {
                from = std::min(from, authority - 3);
            }
        }
        // One stretch reaches as far as each change within it does, so that it sees a name's quotes.
        std::size_t to = 0;
        for (auto run = change; run < end && run - piece.offset < std::max(to, unchanged);) {
            auto word_end = changes->next(run, end, false) - piece.offset;
            while (word_end < text.size() && is_word_byte(text[word_end])) {
                ++word_end;
            }
            word_end += text.substr(word_end).starts_with('"') ? 1 : 0;
            const auto blanks = word_end;
            word_end = end_of_run(text, word_end, kBlanks);
            examine(word_end - std::min(word_end, run - piece.offset) + (word_end - std::min(word_end, blanks)));
            to = std::max(to, word_end + kNameReach);
            run = changes->next(piece.offset + word_end, end, true);
        }
        scanned = find_names_at(piece, from, to, marks, changes);
        change = changes->next(piece.offset + std::max(unchanged, scanned), end, true);
    }
}

/// Looks for remembered values at the positions [from, to) of a piece.
void find_values_at(const Piece& piece, std::size_t from, std::size_t to, Marks& marks) {
    const auto& all = memory.keys();
    const auto& prefixes = memory.prefixes();
    const auto text = piece.text;
    const auto after_quote = [&](std::size_t at) { return at == 0 ? piece.quoted : is_quote(text[at - 1]); };
    const auto before_quote = [&](std::size_t end) { return end == text.size() ? piece.quoted : is_quote(text[end]); };
    const bool has_short_keys = all.front().length() < PrefixFilter::kBytes;
    const auto look = [&](std::size_t at, bool shorter, bool longer) {
        const auto window = key_of(text.data() + at, std::min(kRun, text.size() - at));
        for (const auto& keys : all) {
            const auto end = at + keys.length();
            if (end > text.size()) {
                return;
            }
            const bool short_key = keys.length() < PrefixFilter::kBytes;
            if (((short_key && shorter) || (!short_key && longer)) && keys.begins(window) &&
                (keys.length() >= kShortestUnquoted || (after_quote(at) && before_quote(end)))) {
                marks.set(piece.offset + at, piece.offset + end);
            }
        }
    };
    for (auto at = from; at < std::min(to, text.size()); ++at) {
        // Keys shorter than the prefix stand between quotes, which are rare.
        const bool shorter = has_short_keys && after_quote(at);
        bool longer = true;
        if (at + PrefixFilter::kBytes <= text.size()) {
            std::uint32_t prefix = 0;
            std::memcpy(&prefix, text.data() + at, sizeof(prefix));
            longer = prefixes.may_hold(prefix);
        }
        if (shorter || longer) {
            look(at, shorter, longer);
        }
    }
    examine((std::min(to, text.size()) - std::min(from, std::min(to, text.size()))) * (1 + all.size()));
}

/// Marks each whole value that the piece holds: a step for each byte and value, and a leap past bytes that begin none.
void find_whole_values(const Piece& piece, Marks& marks) {
    const auto text = piece.text;
    for (const auto& [value, fallback] : memory.whole()) {
        if (value.size() > text.size()) {
            continue;
        }
        examine(text.size());
        std::size_t matched = 0;
        std::size_t marked_to = 0;
        for (std::size_t at = 0; at < text.size(); ++at) {
            if (matched == 0) {
                at = std::min(text.find(value.front(), at), text.size());
                if (at == text.size()) {
                    break;
                }
            }
            while (matched > 0 && text[at] != value[matched]) {
                matched = fallback[matched];
            }
            matched += text[at] == value[matched] ? 1 : 0;
            if (matched == value.size()) {
                marks.set(piece.offset + std::max(at + 1 - value.size(), marked_to), piece.offset + at + 1);
                marked_to = at + 1;
                matched = fallback[matched];
            }
        }
    }
}

void find_by_value(const Piece& piece, Marks& marks, Changes changes) {
    find_whole_values(piece, marks);
    if (memory.keys().empty()) {
        return;
    }
    if (changes == nullptr) {
        find_values_at(piece, 0, piece.text.size(), marks);
        return;
    }
    // Only where a window, or the quote beside a short value, takes in a change.
    const auto end = piece.offset + piece.text.size();
    std::size_t scanned = 0;
    for (auto change = changes->next(piece.offset, end, true); change < end;) {
        const auto unchanged = changes->next(change, end, false);
        const auto from = std::max(scanned, change - piece.offset - std::min(change - piece.offset, kRun));
        scanned = std::min(piece.text.size(), unchanged - piece.offset + 1);
        find_values_at(piece, from, scanned, marks);
        change = changes->next(unchanged, end, true);
    }
}

// ---------------------------------------------------------------------------------------------------------------------
// Much of the log is JSON as a peer or the gateway wrote it, JSON that was written into a JSON string, and URLs that
// the gateway built with its keys percent-encoded, which a peer may quote back. So a text is searched also as it reads
// with those escapes undone, level by level, but only where they stand: within the string, or the stretch between
// strings, that holds JSON's escapes, and within the word that holds %XX. A value is thus masked exactly as far as
// it reaches in the text as it stands.

constexpr int kDeepestJson = 4;
constexpr int kDeepestPercent = 2;

/// The escape at `at`. A '+' reads as a blank only where it stood in the text as the encoder wrote it, not where an
/// escape undone before became it: "%2B" is a plus.
Step step_at(std::string_view text, std::size_t at, Escapes escapes, Changes changes) {
    const auto rest = text.substr(at);
    if (escapes == Escapes::Json) {
        return json_escape(rest);
    }
    return rest.starts_with('+') && changes != nullptr && changes->any(at, at + 1) ? Step{} : percent_escape(rest);
}

/// Where the next byte that may begin an escape stands in `text`, from `from` on; else npos.
std::size_t next_introducer(std::string_view text, std::size_t from, Escapes escapes) {
    if (escapes == Escapes::Json) {
        return text.find('\\', from);
    }
    // As a form encodes a blank, '+'.
    const auto* found = std::find_if(text.begin() + static_cast<std::ptrdiff_t>(std::min(from, text.size())),
                                     text.end(), [](char c) { return c == '%' || c == '+'; });
    return found == text.end() ? npos : static_cast<std::size_t>(found - text.begin());
}

/// A stretch of a reading that held escapes of one kind, as the next reading has it with them undone.
template <class Position>
struct Segment {
    Position source;  ///< Where it begins in the reading before.
    Position begin;   ///< Where it begins in this reading; it ends where the next begins.
};

/// How a segment was read, in one byte.
struct Depths {
    std::uint8_t json : 3 = 0;
    std::uint8_t percent : 2 = 0;
    std::uint8_t percent_undone : 1 = 0;
    std::uint8_t quoted : 1 = 0;  ///< The content of a string.

    [[nodiscard]] Escapes undone() const { return percent_undone != 0 ? Escapes::Percent : Escapes::Json; }
};

/// A text as it reads with some of its escapes undone: the stretches that held them, one after another.
template <class Position>
class Reading {
public:
    /// The text as it stands, in one stretch.
    explicit Reading(std::string_view text) : given_(text), segments_{{0, 0}}, depths_{Depths{}} {}

    /// The reading with one more level of escapes undone, where it has them.
    [[nodiscard]] Reading unescaped() const;

    [[nodiscard]] bool empty() const { return segments_.empty(); }
    [[nodiscard]] std::string_view text() const { return owns_ ? std::string_view(owned_) : given_; }
    [[nodiscard]] std::size_t segments() const { return segments_.size(); }
    /// The bytes that undone escapes became; none for the text as it stands.
    [[nodiscard]] Changes changes() const { return owns_ ? &changes_ : nullptr; }

    [[nodiscard]] Piece piece(std::size_t segment) const {
        const auto begin = static_cast<std::size_t>(segments_[segment].begin);
        return {text().substr(begin, end_of(segment) - begin), begin, depths_[segment].quoted != 0};
    }

    /// Marks in `before`, the reading that this one was read from, the bytes that stand for those marked here.
    void mark_sources(const Marks& here, const Reading& before, Marks& there) const;

    [[nodiscard]] std::size_t bytes_held() const {
        return owned_.capacity() + segments_.capacity() * sizeof(Segment<Position>) +
               depths_.capacity() * sizeof(Depths) + changes_.bytes_held();
    }

private:
    Reading() = default;

    [[nodiscard]] std::size_t end_of(std::size_t segment) const {
        return segment + 1 < segments_.size() ? static_cast<std::size_t>(segments_[segment + 1].begin) : text().size();
    }
    /// The segment of this reading that holds `at`.
    [[nodiscard]] std::size_t segment_at(std::size_t at) const {
        const auto after = std::ranges::upper_bound(
            segments_, at, {}, [](const auto& each) { return static_cast<std::size_t>(each.begin); });
        return static_cast<std::size_t>(after - segments_.begin()) - 1;
    }

    /// Adds the stretch [begin, end) of `source`, with its escapes undone. An escape may not reach past `limit`, the
    /// end of the segment that holds the stretch, as `mark_sources` reads it again.
    void add(std::string_view source, Span stretch, std::size_t limit, Depths depths);
    /// Adds what the stretch of `source` (a string's content, or what lies between strings) has of escapes that the
    /// depths allow.
    void add_escaped(std::string_view source, Span stretch, std::size_t limit, Depths depths);
    void add_percent_words(std::string_view source, Span stretch, std::size_t limit, Depths depths);
    /// Adds what a segment of the reading before, `source`, has of escapes, string by string and between them.
    void add_strings_and_between(std::string_view source, Span segment, Depths depths);

    std::string_view given_;
    std::string owned_;
    bool owns_ = false;
    std::vector<Segment<Position>> segments_;
    std::vector<Depths> depths_;
    Marks changes_;
    Changes source_changes_ = nullptr;  ///< Those of the reading that this one is being read from.
};

template <class Position>
void Reading<Position>::add(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    segments_.push_back({static_cast<Position>(stretch.begin), static_cast<Position>(owned_.size())});
    depths_.push_back(depths);
    const auto escapes = depths.undone();
    const auto bounded = source.substr(0, limit);
    for (auto at = stretch.begin; at < stretch.end;) {
        const auto escape = std::min(next_introducer(source.substr(0, stretch.end), at, escapes), stretch.end);
        examine(escape - at + 1);
        owned_.append(source.substr(at, escape - at));
        if (escape == stretch.end) {
            break;
        }
        const auto step = step_at(bounded, escape, escapes, source_changes_);
        if (step.produced > 0) {
            changes_.resize(owned_.size() + step.produced);
            changes_.set(owned_.size(), owned_.size() + step.produced);
            owned_.append(step.bytes.data(), step.produced);
        } else {
            owned_.push_back(source[escape]);
        }
        at = escape + step.consumed;
    }
}

/// Whether the stretch of `source` holds an escape.
bool has_escape(std::string_view source, Span stretch, Escapes escapes, Changes changes) {
    const auto text = source.substr(0, stretch.end);
    examine(stretch.end - stretch.begin);
    for (auto at = next_introducer(text, stretch.begin, escapes); at != npos;
         at = next_introducer(text, at + 1, escapes)) {
        if (step_at(text, at, escapes, changes).produced > 0) {
            return true;
        }
    }
    return false;
}

template <class Position>
void Reading<Position>::add_escaped(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    if (depths.json < kDeepestJson && has_escape(source, stretch, Escapes::Json, source_changes_)) {
        ++depths.json;
        depths.percent_undone = 0;
        add(source, stretch, limit, depths);
    } else if (depths.percent < kDeepestPercent && has_escape(source, stretch, Escapes::Percent, source_changes_)) {
        add_percent_words(source, stretch, limit, depths);
    }
}

template <class Position>
void Reading<Position>::add_percent_words(std::string_view source, Span stretch, std::size_t limit, Depths depths) {
    // A percent-encoded text has no blanks and no double quotes: its word bounds what its escapes can reach. It may
    // hold a single quote, which a script's encoding leaves as it is.
    constexpr std::string_view kBounds = " \t\r\n\"";
    ++depths.percent;
    depths.percent_undone = 1;
    depths.quoted = 0;
    const auto read = source.substr(0, stretch.end);
    for (auto at = stretch.begin; at < stretch.end;) {
        const auto word = end_of_run(read, at, kBounds);
        const auto word_end = secrets::end_of(read, word, kBounds);
        examine(word_end - at + 1);
        if (has_escape(source, {word, word_end}, Escapes::Percent, source_changes_)) {
            add(source, {word, word_end}, limit, depths);
        }
        at = word_end;
    }
}

/// Where the string whose opening quote stands at `open` ends: at its closing quote, or at `end` when it is cut short.
std::size_t string_end(std::string_view text, std::size_t open, std::size_t end) {
    auto close = open + 1;
    while (close < end && text[close] != '"') {
        close += text[close] == '\\' ? 2 : 1;
    }
    examine(std::min(close, end) - open);
    return std::min(close, end);
}

template <class Position>
Reading<Position> Reading<Position>::unescaped() const {
    Reading next;
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        next.source_changes_ = changes();
        next.add_strings_and_between(text(), {segments_[segment].begin, end_of(segment)}, depths_[segment]);
    }
    next.source_changes_ = nullptr;  // Read; this reading may move.
    next.owns_ = true;
    next.owned_.shrink_to_fit();
    next.segments_.shrink_to_fit();
    next.depths_.shrink_to_fit();
    next.changes_.resize(next.owned_.size());
    return next;
}

template <class Position>
void Reading<Position>::add_strings_and_between(std::string_view source, Span segment, Depths depths) {
    const auto add = [&](std::size_t begin, std::size_t end, bool quoted) {
        if (begin < end) {
            // What lies between strings is still a string's content when it is all of it.
            const bool all = depths.quoted != 0 && begin == segment.begin && end == segment.end;
            auto read = depths;
            read.quoted = quoted || all ? 1 : 0;
            add_escaped(source, {begin, end}, segment.end, read);
        }
    };
    examine(segment.end - segment.begin);
    // Escape-aware, so that an escaped quote begins no string.
    auto between = segment.begin;
    for (auto at = between; at < segment.end; ++at) {
        if (source[at] == '\\') {
            ++at;
        } else if (source[at] == '"') {
            add(between, at, false);
            const auto close = string_end(source, at, segment.end);
            add(at + 1, close, true);
            between = std::min(close + 1, segment.end);
            at = close;
        }
    }
    add(between, segment.end, false);
}

template <class Position>
void Reading<Position>::mark_sources(const Marks& here, const Reading& before, Marks& there) const {
    const auto source = before.text();
    for (std::size_t segment = 0; segment < segments_.size(); ++segment) {
        const auto begin = static_cast<std::size_t>(segments_[segment].begin);
        const auto end = end_of(segment);
        if (here.next(begin, end, true) == end) {
            continue;
        }
        // The segment is read again, step by step, as `add` read it.
        const auto escapes = depths_[segment].undone();
        auto from = static_cast<std::size_t>(segments_[segment].source);
        const auto bounded = source.substr(0, before.end_of(before.segment_at(from)));
        for (auto at = begin; at < end;) {
            // Bytes that stand for themselves keep their distance.
            // What stands for itself here stands for itself there, so the next escape is no further than the end.
            const auto plain =
                std::min(next_introducer(source.substr(0, from + (end - at)), from, escapes), from + (end - at)) - from;
            examine(plain + 1);
            for (auto marked = here.next(at, at + plain, true); marked < at + plain;) {
                const auto unmarked = here.next(marked, at + plain, false);
                there.set(from + (marked - at), from + (unmarked - at));
                marked = here.next(unmarked, at + plain, true);
            }
            at += plain;
            from += plain;
            if (at == end) {
                break;
            }
            const auto step = step_at(bounded, from, escapes, before.changes());
            const auto produced = std::max<std::size_t>(step.produced, 1);
            if (here.next(at, at + produced, true) < at + produced) {
                there.set(from, from + step.consumed);
            }
            at += produced;
            from += step.consumed;
        }
    }
}

/// A text of more than 4 GiB has its positions in 64 bits.
template <class Position>
std::string mask_with(std::string_view text) {
    std::vector<Reading<Position>> readings{Reading<Position>(text)};
    while (readings.size() <= kDeepestJson + kDeepestPercent) {
        auto next = readings.back().unescaped();
        if (next.empty()) {
            break;
        }
        readings.push_back(std::move(next));
    }
    // Every reading is searched, by name and by value, the deepest first; what it finds is marked in the reading
    // before it, down to the text as it stands.
    std::optional<Marks> found;
    for (auto level = readings.size(); level-- > 0;) {
        const auto& reading = readings[level];
        Marks marks(reading.text().size());
        if (found) {
            readings[level + 1].mark_sources(*found, reading, marks);
        }
        for (std::size_t segment = 0; segment < reading.segments(); ++segment) {
            const auto piece = reading.piece(segment);
            find_by_name(piece, marks, reading.changes());
            find_by_value(piece, marks, reading.changes());
        }
        found = std::move(marks);
    }
    if (found->next(0, text.size(), true) == text.size()) {
        return std::string(text);
    }
    std::string masked;
    for (std::size_t at = 0; at < text.size();) {
        const auto begin = found->next(at, text.size(), true);
        masked.append(text.substr(at, begin - at));
        if (begin == text.size()) {
            break;
        }
        masked.append(kMask);
        at = found->next(begin, text.size(), false);
    }
    return masked;
}

/// The work that masking a text may cost: some times what its readings, their search and their marks cost in the
/// worst case, which no text reaches that is not built to slow the mask down.
constexpr std::size_t kBudgetPerByte = 256;
thread_local std::size_t budget_per_byte = kBudgetPerByte;
thread_local std::size_t budget_margin = std::size_t{64} << 10U;

std::size_t budget_of(std::string_view text) {
    const auto most = std::numeric_limits<std::size_t>::max();
    return text.size() < (most - budget_margin) / budget_per_byte ? budget_margin + budget_per_byte * text.size()
                                                                  : most;
}

/// The mask, with positions as narrow as the text allows, or nothing once it would cost more work than `budget`.
template <class Narrow>
std::optional<std::string> mask_choosing(std::string_view text, std::size_t budget) {
    work = {.examined = 0, .allowed = budget};
    std::optional<std::string> masked;
    try {
        masked = text.size() <= std::numeric_limits<Narrow>::max() ? mask_with<Narrow>(text)
                                                                   : mask_with<std::uint64_t>(text);
    } catch (const OverBudget&) {
        masked.reset();
    }
    work.allowed = std::numeric_limits<std::size_t>::max();
    return masked;
}

template <class Position>
std::size_t largest_reading_with(std::string_view text) {
    std::size_t largest = 0;
    std::optional<Reading<Position>> reading{Reading<Position>(text)};
    for (std::size_t level = 0; level < kDeepestJson + kDeepestPercent && !reading->empty(); ++level) {
        reading = reading->unescaped();
        largest = std::max(largest, reading->bytes_held() + Marks(reading->text().size()).bytes_held());
    }
    return largest;
}

}  // namespace

std::optional<std::string> mask_within_budget(std::string_view text) {
    return mask_choosing<std::uint32_t>(text, budget_of(text));
}

std::string mask(std::string_view text) {
    return mask_within_budget(text).value_or(std::string(kMask));
}

namespace detail {

std::string mask_with_wide_positions(std::string_view text) {
    return mask_with<std::uint64_t>(text);
}

std::optional<std::string> mask_with_16_bit_positions(std::string_view text) {
    return mask_choosing<std::uint16_t>(text, budget_of(text));
}

std::size_t largest_reading(std::string_view text) {
    return largest_reading_with<std::uint32_t>(text);
}

void set_budget_per_byte(std::size_t per_byte) {
    budget_per_byte = per_byte == 0 ? kBudgetPerByte : per_byte;
    budget_margin = per_byte == 0 ? std::size_t{64} << 10U : 0;
}

std::size_t work_of(std::string_view text) {
    mask_choosing<std::uint32_t>(text, std::numeric_limits<std::size_t>::max());
    return work.examined;
}

}  // namespace detail

void remember(std::string_view value) {
    memory.remember(value, false);
}

void keep(std::string_view value) {
    memory.remember(value, true);
}

void remember_whole(std::string_view value) {
    memory.remember_whole(value);
}

void remember_url(std::string_view url) {
    const std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> read(curl_url(), curl_url_cleanup);
    const auto whole = url.find("://") == npos ? "http://" + std::string(url) : std::string(url);
    if (read == nullptr ||
        curl_url_set(read.get(), CURLUPART_URL, whole.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
        return;
    }
    for (const unsigned flags : {0U, static_cast<unsigned>(CURLU_URLDECODE)}) {
        char* password = nullptr;
        if (curl_url_get(read.get(), CURLUPART_PASSWORD, &password, flags) == CURLUE_OK && password != nullptr) {
            remember(password);
        }
        curl_free(password);
    }
}

void remember_url_password(std::string_view text) {
    constexpr std::string_view kScheme = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+-.";
    for (auto scheme = text.find("://"); scheme != npos; scheme = text.find("://", scheme + 3)) {
        if (const auto password = url_password(text, scheme + 3)) {
            const auto written = text.substr(password->begin, password->end - password->begin);
            remember(written);
            remember(percent_decoded(written));
        }
        const auto begin = text.substr(0, scheme).find_last_not_of(kScheme) + 1;  // npos + 1 is 0
        // The scheme and the authority are all that a password needs, and what lies past them may be long.
        remember_url(text.substr(begin, end_of(text, scheme + 3, "/?# \t\r\n") - begin));
    }
}

Scope::~Scope() {
    memory = Memory{};
}

bool equal(std::string_view given, std::string_view expected) {
    volatile std::size_t difference = given.size() ^ expected.size();
    for (std::size_t at = 0; at < given.size(); ++at) {
        const char other = expected.empty() ? '\0' : expected[at % expected.size()];
        difference = difference | static_cast<unsigned char>(given[at] ^ other);
    }
    return difference == 0;
}

bool key_matches(std::string_view given, std::string_view expected) {
    return !expected.empty() && equal(given, expected);
}

}  // namespace common::secrets

#include "common/secrets/memory.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <string>
#include <unordered_set>
#include <vector>

#include "common/secrets.h"
#include "common/secrets/budget.h"

namespace common::secrets {
namespace internal {
namespace {

/// A shorter value is hidden only between quotes, or a key of "0" would blot out half of every line.
constexpr std::size_t kShortestUnquoted = 6;
/// What a request may have remembered at once, some 40,000 passwords. Past it, the oldest half is forgotten.
constexpr std::size_t kMostRememberedBytes = std::size_t{2} << 20U;
/// No key, token or password is longer: a longer value is not remembered.
constexpr std::size_t kLongestRemembered = std::size_t{64} << 10U;
/// The shortest run of a longer remembered value that is masked wherever it stands.
constexpr std::size_t kRun = 12;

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

    [[nodiscard]] bool may_hold(std::uint32_t prefix) const { return view().may_hold(prefix); }

    /// The bits as they stand, for a search that asks at every byte: nothing that it writes can move them.
    struct View {
        const std::uint64_t* words;
        unsigned shift;

        [[nodiscard]] bool may_hold(std::uint32_t prefix) const {
            const auto bit = static_cast<std::size_t>((prefix * kSpread) >> shift);
            return (words[bit / kWordBits] >> (bit % kWordBits) & 1U) != 0;
        }
    };
    [[nodiscard]] View view() const { return {words_.data(), kWordWidth - bits_}; }

private:
    static constexpr std::size_t kWordBits = 64;
    static constexpr std::size_t kBitsPerPrefix = 16;
    // 8 KiB at the least, so that the few prefixes of a request's node key and passwords seldom share a bit with the
    // few that a repetitive text has: a text whose bytes all stop here costs a lookup at each.
    static constexpr unsigned kFewestBits = 16;

    static constexpr std::uint64_t kSpread = 0x9e3779b97f4a7c15ULL;
    static constexpr unsigned kWordWidth = 64;

    [[nodiscard]] std::size_t bit_of(std::uint32_t prefix) const {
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

/// Bytes, as bits.
class ByteSet {
public:
    void add(char c) {
        const auto byte = static_cast<unsigned char>(c);
        words_.at(byte / kWordBits) |= std::uint64_t{1} << (byte % kWordBits);
    }
    [[nodiscard]] bool has(char c) const {
        const auto byte = static_cast<unsigned char>(c);
        return ((words_[byte / kWordBits] >> (byte % kWordBits)) & 1U) != 0;
    }

private:
    static constexpr unsigned kWordBits = 64;
    std::array<std::uint64_t, 4> words_{};
};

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
        bytes_held_ = {};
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
        shortest_whole_ = std::min(shortest_whole_, value.size());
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
    /// The length of the shortest text that may hold a value: a shorter one holds none.
    [[nodiscard]] std::size_t shortest() const {
        return std::min(keys_.empty() ? npos : keys_.front().length(), shortest_whole_);
    }
    [[nodiscard]] const PrefixFilter& prefixes() const { return prefixes_; }
    /// Every byte of the values that `keys` looks for.
    [[nodiscard]] const ByteSet& bytes_held() const { return bytes_held_; }

private:
    void index(std::string_view value) {
        for (const char c : value) {
            bytes_held_.add(c);
        }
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
    std::size_t shortest_whole_ = npos;
    std::size_t bytes_ = 0;
    std::vector<Keys> keys_;
    PrefixFilter prefixes_;
    ByteSet bytes_held_;
};

[[gnu::tls_model("initial-exec")]] thread_local Memory memory;

/// Looks for remembered values at the positions [from, to) of a piece.
void find_values_at(const Piece& piece, std::size_t from, std::size_t to, Marks& marks) {
    const auto& all = memory.keys();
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
    const auto filter = memory.prefixes().view();
    const auto stop = std::min(to, text.size());
    if (!has_short_keys) {
        // Nearly every byte stops at the filter, so that step is all that most bytes cost.
        const auto prefixed = std::min(stop, text.size() < PrefixFilter::kBytes ? 0 : text.size() - 3);
        for (auto at = from; at < prefixed; ++at) {
            std::uint32_t prefix = 0;
            std::memcpy(&prefix, text.data() + at, sizeof(prefix));
            if (filter.may_hold(prefix)) [[unlikely]] {
                look(at, false, true);
            }
        }
        for (auto at = std::max(from, prefixed); at < stop; ++at) {
            look(at, false, true);
        }
        examine((stop - std::min(from, stop)) * (1 + all.size()));
        return;
    }
    for (auto at = from; at < stop; ++at) {
        // Keys shorter than the prefix stand between quotes, which are rare.
        const bool shorter = has_short_keys && after_quote(at);
        bool longer = true;
        if (at + PrefixFilter::kBytes <= text.size()) {
            std::uint32_t prefix = 0;
            std::memcpy(&prefix, text.data() + at, sizeof(prefix));
            longer = filter.may_hold(prefix);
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

}  // namespace

std::size_t shortest_remembered() {
    return memory.shortest();
}

void find_by_value(const Piece& piece, Marks& marks, Changes changes) {
    if (piece.text.size() < memory.shortest()) {
        return;  // Many pieces of a deeper reading are a few bytes long.
    }
    find_whole_values(piece, marks);
    if (memory.keys().empty()) {
        return;
    }
    if (changes == nullptr) {
        find_values_at(piece, 0, piece.text.size(), marks);
        return;
    }
    // Only where a window, or the quote beside a short value, takes in a change; windows that meet are read as one.
    // Where no value is short, a value that a change can have made holds one of its bytes: a change into bytes that
    // no value holds leaves unchanged bytes beside it, which read as they did in the reading before and were searched
    // there.
    const auto end = piece.offset + piece.text.size();
    if (changes->runs(piece.offset, end) * 2 * kRun >= piece.text.size()) {
        // The windows would cover most of the piece: it is searched whole, without a step for each change.
        constexpr std::size_t kMarksPerByte = 8;  // Counting the runs read the marks, a bit for each byte.
        examine(piece.text.size() / kMarksPerByte);
        find_values_at(piece, 0, piece.text.size(), marks);
        return;
    }
    const bool none_short = memory.keys().front().length() >= kShortestUnquoted;
    const auto& bytes_held = memory.bytes_held();
    Span window{0, 0};
    for (auto change = changes->next(piece.offset, end, true); change < end;) {
        const auto unchanged = changes->next(change, end, false);
        if (none_short) {
            const auto run = piece.text.substr(change - piece.offset, unchanged - change);
            examine(run.size());
            if (std::ranges::none_of(run, [&](char c) { return bytes_held.has(c); })) {
                change = changes->next(unchanged, end, true);
                continue;
            }
        }
        const auto from = change - piece.offset - std::min(change - piece.offset, kRun);
        const auto to = std::min(piece.text.size(), unchanged - piece.offset + 1);
        if (from > window.end) {
            find_values_at(piece, window.begin, window.end, marks);
            window.begin = from;
        }
        window.end = std::max(window.end, to);
        change = changes->next(unchanged, end, true);
    }
    find_values_at(piece, window.begin, window.end, marks);
}

}  // namespace internal

void remember(std::string_view value) {
    internal::memory.remember(value, false);
}

void keep(std::string_view value) {
    internal::memory.remember(value, true);
}

void remember_whole(std::string_view value) {
    internal::memory.remember_whole(value);
}

Scope::~Scope() {
    internal::memory = internal::Memory{};
}

}  // namespace common::secrets

#include "common/secrets/memory.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <list>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/secrets.h"
#include "common/secrets/matcher.h"
#include "common/secrets/runs.h"
#include "common/secrets/search.h"

namespace common::secrets {
namespace internal {
namespace {

/// A shorter value is hidden only between quotes, or a key of "0" would blot out half of every line.
constexpr std::size_t kShortestUnquoted = 6;
/// What a request may have remembered at once, some 400,000 passwords: a few bytes more for each in what finds them.
/// Past it, the oldest half is forgotten, and the request's lines are no longer written.
constexpr std::size_t kMostRememberedBytes = std::size_t{16} << 20U;
/// No key, token or password is longer: a longer value is not remembered.
constexpr std::size_t kLongestRemembered = std::size_t{64} << 10U;
/// The shortest run of a longer remembered value that is masked wherever it stands.
constexpr std::size_t kRun = Runs::kLength;
/// A request presents a credential or two.
constexpr std::size_t kMostPresented = 16;

/// Values in the order remembered, each once.
class Values {
public:
    /// Whether the value was new.
    bool add(std::string_view value) {
        if (known_.contains(value)) {
            return false;
        }
        values_.emplace_back(value);
        known_.emplace(values_.back(), std::prev(values_.end()));
        bytes_ += value.size();
        ++by_length_.at(std::min(value.size(), kRun));
        return true;
    }
    void remove(std::string_view value) {
        if (const auto found = known_.find(value); found != known_.end()) {
            const auto held = found->second;
            known_.erase(found);
            bytes_ -= held->size();
            --by_length_.at(std::min(held->size(), kRun));
            values_.erase(held);
        }
    }
    [[nodiscard]] std::string_view oldest() const { return values_.front(); }
    void forget_oldest() { remove(values_.front()); }
    [[nodiscard]] bool contains(std::string_view value) const { return known_.contains(value); }
    /// The value as held here, which stays in place until it is removed.
    [[nodiscard]] std::string_view stored(std::string_view value) const { return *known_.at(value); }
    [[nodiscard]] std::size_t size() const { return values_.size(); }
    [[nodiscard]] std::size_t bytes() const { return bytes_; }
    /// The shortest and the longest of their lengths, each counted as `kRun` at the most; npos and 0 for none.
    [[nodiscard]] std::size_t shortest_run() const {
        const auto found = std::ranges::find_if(by_length_, [](std::size_t count) { return count != 0; });
        return found == by_length_.end() ? npos : static_cast<std::size_t>(found - by_length_.begin());
    }
    [[nodiscard]] std::size_t longest_run() const {
        for (auto length = kRun; length > 0; --length) {
            if (by_length_.at(length) != 0) {
                return length;
            }
        }
        return 0;
    }
    [[nodiscard]] auto begin() const { return values_.begin(); }
    [[nodiscard]] auto end() const { return values_.end(); }

private:
    /// A list keeps its strings in place whatever else is added or removed, so `known_` may point into them.
    std::list<std::string> values_;
    std::unordered_map<std::string_view, std::list<std::string>::const_iterator> known_;
    std::size_t bytes_ = 0;
    std::array<std::size_t, kRun + 1> by_length_{};  ///< How many there are of each length, up to `kRun`.
};

/// What this thread remembers for the current request, and what finds it: made again after a change, the values
/// found whole apart from the runs of the longer ones, so that a change to the one leaves the other as it is.
class Memory {
public:
    /// A kept value is never forgotten for the sake of others: there are few, and the gateway chose them.
    void remember(std::string_view value, bool kept) {
        if (value.empty()) {
            return;
        }
        if (value.size() > kLongestRemembered) {
            forgot_ = true;  // A secret that is not found: no later line can be shown safely.
            return;
        }
        if (kept) {
            // A value kept before, such as the node key, is still the one that the route has looked up.
            if (!kept_.contains(value)) {
                remembered_.remove(value);
                if (presented_.contains(value)) {
                    presented_.remove(value);
                    whole_changed_ = true;
                }
                changed(value, kept_.add(value));
            }
            settle(value);
            return;
        }
        if (kept_.contains(value)) {
            return;
        }
        changed(value, remembered_.add(value));
        if (remembered_.bytes() > kMostRememberedBytes) {
            forgot_ = true;
            while (remembered_.bytes() > kMostRememberedBytes / 2) {
                changed(remembered_.oldest(), true);
                remembered_.forget_oldest();
            }
        }
    }

    void present(std::string_view value) {
        if (value.empty() || value.size() > kLongestRemembered || presented_.size() == kMostPresented ||
            refused_.contains(value) || kept_.contains(value)) {
            return;
        }
        whole_changed_ |= presented_.add(value);
    }

    /// A credential in one of the request's own places, which the route may or may not read.
    void offer(std::string_view value) {
        present(value);
        // The node key, say, may be given where a key may stand.
        if ((presented_.contains(value) || kept_.contains(value)) && offered_.add(value)) {
            index_keys_of(offered_.stored(value));
        }
    }

    void refuse(std::string_view value) {
        if (presented_.contains(value)) {
            presented_.remove(value);
            whole_changed_ = true;
        }
        refused_.add(value);
        settle(value);
    }

    /// The route reads none of the request's own places: what they hold is the caller's word.
    void refuse_offered() { refuse_offered_but(nullptr); }

    const Matcher& whole() {
        if (whole_changed_) {
            rebuild_whole();
        }
        return whole_;
    }

    const Runs& runs() {
        if (runs_changed_) {
            rebuild_runs();
        }
        return runs_;
    }

    /// The length of the shortest value that the matchers find; npos for none.
    [[nodiscard]] std::size_t shortest() const {
        auto shortest = std::min(kept_.shortest_run(), remembered_.shortest_run());
        for (const auto& value : presented_) {
            shortest = std::min(shortest, value.size());
        }
        return shortest;
    }

    /// The length of the longest value that the matchers find.
    [[nodiscard]] std::size_t longest() const {
        auto longest = std::max(kept_.longest_run(), remembered_.longest_run());
        for (const auto& value : presented_) {
            longest = std::max(longest, value.size());
        }
        return longest;
    }

    [[nodiscard]] bool forgot() const { return forgot_; }
    [[nodiscard]] std::size_t bytes_held() const { return whole_.bytes_held() + runs_.bytes_held(); }
    [[nodiscard]] std::size_t steps_to_make() const { return whole_.steps_to_make() + runs_.steps_to_make(); }

private:
    /// A value remembered or kept, or forgotten, changes what finds it.
    void changed(std::string_view value, bool added) {
        if (added) {
            (value.size() > kRun ? runs_changed_ : whole_changed_) = true;
        }
    }

    /// The route has looked up one of the request's own credentials, or a key of a list that one of them gives: the
    /// others stand where it does not read, and are the caller's word.
    void settle(std::string_view looked_up) {
        if (const auto read = offered_by_key_.find(looked_up); read != offered_by_key_.end()) {
            refuse_offered_but(read->second.data());
        }
    }

    /// Refuses every offered value but the one that begins at `taken`, if any.
    void refuse_offered_but(const char* taken) {
        offered_by_key_.clear();
        const auto others = std::exchange(offered_, Values{});  // Its strings stay where they are, and `taken` in them.
        for (const auto& other : others) {
            if (other.data() != taken && presented_.contains(other)) {
                refuse(other);
            }
        }
    }

    /// Finds an offered value by itself and by each key of the list "key,key,..." that it gives, so that a look-up
    /// reads none of them again.
    void index_keys_of(std::string_view offered) {
        offered_by_key_.emplace(offered, offered);
        for (std::size_t at = 0; at < offered.size();) {
            const auto end = next_of<','>(offered, at, offered.size());
            if (end > at) {
                offered_by_key_.emplace(offered.substr(at, end - at), offered);
            }
            at = end + 1;
        }
    }

    /// A value of `kRun` bytes or fewer whole, and a presented value whole only.
    void rebuild_whole() {
        std::vector<Pattern> patterns;
        const auto add = [&](std::string_view value) { patterns.push_back({value, value.size() < kShortestUnquoted}); };
        for (const auto* values : {&kept_, &remembered_}) {
            for (const auto& value : *values) {
                if (value.size() <= kRun) {
                    add(value);
                }
            }
        }
        for (const auto& value : presented_) {
            add(value);
        }
        whole_ = Matcher(std::move(patterns));
        whole_changed_ = false;
    }

    /// Every run of `kRun` bytes of a longer value, since whoever quotes a secret may cut it short.
    void rebuild_runs() {
        std::vector<std::string_view> longer;
        for (const auto* values : {&kept_, &remembered_}) {
            for (const auto& value : *values) {
                if (value.size() > kRun) {
                    longer.emplace_back(value);
                }
            }
        }
        runs_ = Runs(longer);
        runs_changed_ = false;
    }

    Values kept_;
    Values remembered_;
    Values presented_;  ///< Pending: presented by the caller, and not yet looked up.
    Values refused_;    ///< Presented, and found to match nothing.
    Values offered_;    ///< Presented in the request's own places, until its route has looked one of them up.
    /// Each offered value, by itself and by each key of the list that it gives.
    std::unordered_map<std::string_view, std::string_view> offered_by_key_;
    bool whole_changed_ = false;
    bool runs_changed_ = false;
    bool forgot_ = false;  ///< A value to remember was let go, or never taken.
    Matcher whole_;
    Runs runs_;
};

[[gnu::tls_model("initial-exec")]] thread_local Memory memory;

}  // namespace

#ifdef TVGATE_MASK_HOOKS
Made made_of_remembered() {
    memory.whole();
    memory.runs();
    return {.bytes = memory.bytes_held(), .steps = memory.steps_to_make()};
}
#endif

bool forgot_some() {
    return memory.forgot();
}

std::size_t shortest_remembered() {
    return memory.shortest();
}

std::size_t longest_remembered() {
    return memory.longest();
}

namespace {

/// Marks the values that [from, to) of the piece holds.
void find_values_in(const Piece& piece, std::size_t from, std::size_t to, Marks& marks) {
    const auto text = piece.text;
    const auto after_quote = [&](std::size_t at) { return at == 0 ? piece.opened : is_quote(text[at - 1]); };
    const auto before_quote = [&](std::size_t end) { return end == text.size() ? piece.closed : is_quote(text[end]); };
    const auto stretch = text.substr(from, to - from);
    memory.runs().scan(
        stretch, [&](std::size_t end) { marks.set(piece.offset + from + end - kRun, piece.offset + from + end); });
    // A long value that a text repeats ends at every byte: only what it adds to the run of marks before it is marked.
    Span run{0, 0};
    memory.whole().scan(stretch, [&](const Ending& ending) {
        const auto end = from + ending.end;
        if (ending.longest != 0) {
            const auto begin = end - ending.longest;
            if (begin > run.end) {
                run = {begin, begin};
            } else if (begin < run.begin) {
                marks.set(piece.offset + begin, piece.offset + run.begin);
                run.begin = begin;
            }
            marks.set(piece.offset + run.end, piece.offset + end);
            run.end = end;
        }
        for (auto bits = before_quote(end) ? ending.quoted_bits : 0U; bits != 0; bits &= bits - 1) {
            const auto begin = end - static_cast<std::size_t>(std::countr_zero(bits)) - 1;
            if (after_quote(begin)) {
                marks.set(piece.offset + begin, piece.offset + end);
            }
        }
    });
}

}  // namespace

void find_by_value(const Piece& piece, Marks& marks, Changes changes) {
    if (changes == nullptr) {
        find_values_in(piece, 0, piece.text.size(), marks);
        return;
    }
    // A value that a change made holds a changed byte, or has one beside it for its quote; the windows about the
    // changes that meet are read as one.
    const auto reach = memory.longest();
    const auto end = piece.offset + piece.text.size();
    if (changes->runs(piece.offset, end) * 2 * reach >= piece.text.size()) {
        find_values_in(piece, 0, piece.text.size(), marks);  // The windows would cover most of it.
        return;
    }
    Span window{piece.offset, piece.offset};
    for (auto change = changes->next(piece.offset, end, true); change < end;) {
        const auto unchanged = changes->next(change, end, false);
        const auto from = change - std::min(change - piece.offset, reach);
        const auto to = std::min(end, unchanged + reach);
        if (from > window.end) {
            if (window.end > window.begin) {
                find_values_in(piece, window.begin - piece.offset, window.end - piece.offset, marks);
            }
            window.begin = from;
        }
        window.end = std::max(window.end, to);
        change = changes->next(unchanged, end, true);
    }
    if (window.end > window.begin) {
        find_values_in(piece, window.begin - piece.offset, window.end - piece.offset, marks);
    }
}

}  // namespace internal

void remember(std::string_view value) {
    internal::memory.remember(value, false);
}

void keep(std::string_view value) {
    internal::memory.remember(value, true);
}

void present(std::string_view value) {
    internal::memory.present(value);
}

void offer(std::string_view value) {
    internal::memory.offer(value);
}

void refuse(std::string_view value) {
    internal::memory.refuse(value);
}

void refuse_offered() {
    internal::memory.refuse_offered();
}

Scope::~Scope() {
    internal::memory = internal::Memory{};
}

}  // namespace common::secrets

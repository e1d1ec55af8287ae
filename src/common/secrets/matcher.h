#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <tuple>
#include <vector>

#include "common/secrets/work.h"

/// Every value that a request holds, found in one pass over a text whatever their number: an automaton of Aho and
/// Corasick over all of them.
namespace common::secrets::internal {

/// A value to find; `quoted` for one that counts only between quotes.
struct Pattern {
    std::string_view bytes;
    bool quoted = false;
};

/// Where values end in a text: those that count wherever they stand, and those that count only between quotes.
struct Ending {
    std::size_t end = 0;            ///< Where they end in the text.
    std::size_t longest = 0;        ///< The longest that counts wherever it stands; 0 for none.
    std::uint32_t quoted_bits = 0;  ///< Bit n-1 for each length n of one that counts between quotes.
};

class Matcher {
public:
    /// Only between quotes, and so short that a bit tells each length: see `Ending`.
    static constexpr std::size_t kLongestQuoted = 31;

    Matcher() = default;
    explicit Matcher(std::vector<Pattern> patterns);

    [[nodiscard]] bool empty() const { return nodes_.size() <= 1; }

    /// Calls `found(Ending)` for each byte of `text` where a value ends, in order. Counts a step for each edge that it
    /// follows, a fallback included, at most twice the text.
    template <class Found>
    void scan(std::string_view text, const Found& found) const;

    [[nodiscard]] std::size_t bytes_held() const {
        return nodes_.capacity() * sizeof(State) + edges_.capacity() * sizeof(Edge) + sizeof(*this);
    }
    /// The steps that making the automaton took: a byte of a value, or an edge followed or tried.
    [[nodiscard]] std::size_t steps_to_make() const { return made_in_; }

private:
    using Node = std::uint32_t;

    struct State {
        std::uint32_t first_edge = 0;  ///< Its edges, sorted by byte: [first_edge, first_edge + edges).
        std::uint32_t edges = 0;
        Node fallback = 0;  ///< The state of the longest proper suffix that is a prefix of a value.
        std::uint32_t longest = 0;
        std::uint32_t quoted_bits = 0;
    };
    struct Edge {
        unsigned char byte;
        Node to;
    };

    /// An edge of the tree of prefixes: from, by, to.
    using Branch = std::tuple<Node, unsigned char, Node>;

    std::vector<Branch> grow_tree(std::vector<Pattern> patterns);
    void lay_out_edges(std::vector<Branch> tree);
    void link_fallbacks();

    /// The state that `byte` leads to from `node`'s edges, counting a step for the edge followed; the root, which no
    /// edge leads to, for none. The root has an edge for every byte, to itself where no value begins with it.
    [[nodiscard]] Node child(Node node, unsigned char byte, std::size_t& steps) const {
        if (node == 0) {
            ++steps;
            return root_[byte];
        }
        const auto& state = nodes_[node];
        const auto* const first = edges_.data() + state.first_edge;
        const auto* const last = first + state.edges;
        Node to = 0;
        if (state.edges == 1) {  // As most states deep in a value have.
            to = first->byte == byte ? first->to : 0;
        } else if (const auto* found = std::lower_bound(
                       first, last, byte, [](const Edge& edge, unsigned char b) { return edge.byte < b; });
                   found != last && found->byte == byte) {
            to = found->to;
        }
        steps += to != 0 ? 1 : 0;
        return to;
    }

    /// The state after `byte` from `node`, counting a step for each edge followed and each fallback.
    [[nodiscard]] Node next(Node node, unsigned char byte, std::size_t& steps) const {
        for (;;) {
            if (const auto to = child(node, byte, steps); to != 0 || node == 0) {
                return to;
            }
            node = nodes_[node].fallback;
            ++steps;
        }
    }

    std::vector<State> nodes_;
    std::vector<Edge> edges_;
    std::array<Node, 256> root_{};  ///< The root's edges, one for each byte: most bytes of a text stop there.
    std::size_t made_in_ = 0;
};

template <class Found>
void Matcher::scan(std::string_view text, const Found& found) const {
    if (empty()) {
        return;
    }
    std::size_t steps = 0;
    Node state = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
        state = next(state, static_cast<unsigned char>(text[at]), steps);
        const auto& reached = nodes_[state];
        if ((reached.longest | reached.quoted_bits) != 0) [[unlikely]] {
            found(Ending{.end = at + 1, .longest = reached.longest, .quoted_bits = reached.quoted_bits});
        }
    }
    examine(steps);
}

}  // namespace common::secrets::internal

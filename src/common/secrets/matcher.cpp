#include "common/secrets/matcher.h"

#include <algorithm>
#include <tuple>
#include <unordered_map>

namespace common::secrets::internal {

Matcher::Matcher(const std::vector<Pattern>& patterns) {
    // The values as a tree of their prefixes, the root first.
    std::unordered_map<std::uint64_t, Node> children;  // By parent and byte.
    std::vector<std::tuple<Node, unsigned char, Node>> tree;
    nodes_.emplace_back();
    for (const auto& [bytes, quoted] : patterns) {
        if (bytes.empty() || (quoted && bytes.size() > kLongestQuoted)) {
            continue;
        }
        Node node = 0;
        for (const char c : bytes) {
            const auto byte = static_cast<unsigned char>(c);
            const auto [slot, added] =
                children.try_emplace(std::uint64_t{node} << 8U | byte, static_cast<Node>(nodes_.size()));
            if (added) {
                tree.emplace_back(node, byte, slot->second);
                nodes_.emplace_back();
            }
            node = slot->second;
        }
        auto& last = nodes_[node];
        if (quoted) {
            last.quoted_bits |= std::uint32_t{1} << (bytes.size() - 1);
        } else {
            last.longest = std::max(last.longest, static_cast<std::uint32_t>(bytes.size()));
        }
    }
    children = {};
    // Each state's edges in a row, sorted by byte.
    std::ranges::sort(tree);
    edges_.reserve(tree.size());
    for (const auto& [parent, byte, to] : tree) {
        auto& state = nodes_[parent];
        if (state.edges == 0) {
            state.first_edge = static_cast<std::uint32_t>(edges_.size());
        }
        ++state.edges;
        edges_.push_back({byte, to});
        if (parent == 0) {
            root_.at(byte) = to;
        }
    }
    // The fallbacks, shallower states first: each value that ends in a state's fallback ends in it too.
    std::vector<Node> order;
    order.reserve(nodes_.size());
    order.push_back(0);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const auto parent = order[at];
        const auto state = nodes_[parent];
        for (auto edge = state.first_edge; edge < state.first_edge + state.edges; ++edge) {
            const auto [byte, to] = edges_[edge];
            std::size_t unused = 0;
            const auto fallback = parent == 0 ? 0 : next(state.fallback, byte, unused);
            auto& reached = nodes_[to];
            reached.fallback = fallback;
            reached.longest = std::max(reached.longest, nodes_[fallback].longest);
            reached.quoted_bits |= nodes_[fallback].quoted_bits;
            order.push_back(to);
        }
    }
}

Matcher::Node Matcher::child(Node node, unsigned char byte) const {
    const auto& state = nodes_[node];
    const auto* const first = edges_.data() + state.first_edge;
    const auto* const last = first + state.edges;
    const auto* found =
        std::lower_bound(first, last, byte, [](const Edge& edge, unsigned char b) { return edge.byte < b; });
    return found != last && found->byte == byte ? found->to : 0;
}

Matcher::Node Matcher::next(Node node, unsigned char byte, std::size_t& steps) const {
    for (;; ++steps) {
        if (node == 0) {
            return root_.at(byte);
        }
        if (const auto to = child(node, byte); to != 0) {
            return to;
        }
        node = nodes_[node].fallback;
    }
}

}  // namespace common::secrets::internal

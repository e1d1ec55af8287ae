#include "common/secrets/matcher.h"

#include <algorithm>
#include <tuple>

namespace common::secrets::internal {

Matcher::Matcher(std::vector<Pattern> patterns) {
    auto tree = grow_tree(std::move(patterns));
    lay_out_edges(std::move(tree));
    link_fallbacks();
}

std::vector<Matcher::Branch> Matcher::grow_tree(std::vector<Pattern> patterns) {
    // The values as a tree of their prefixes, the root first. In their order, each shares with the one before it the
    // path to its longest common prefix: the path is all that the walk must know.
    std::ranges::sort(patterns, {}, &Pattern::bytes);
    std::vector<Branch> tree;
    std::vector<Node> path{0};
    std::string_view before;
    nodes_.emplace_back();
    for (const auto& [bytes, quoted] : patterns) {
        if (bytes.empty() || (quoted && bytes.size() > kLongestQuoted)) {
            continue;
        }
        const auto head = bytes.substr(0, before.size());
        const auto shared = static_cast<std::size_t>(std::ranges::mismatch(head, before).in1 - head.begin());
        path.resize(shared + 1);
        for (auto at = shared; at < bytes.size(); ++at) {
            const auto child = static_cast<Node>(nodes_.size());
            nodes_.emplace_back();
            tree.emplace_back(path.back(), static_cast<unsigned char>(bytes[at]), child);
            path.push_back(child);
        }
        auto& last = nodes_[path.back()];
        if (quoted) {
            last.quoted_bits |= std::uint32_t{1} << (bytes.size() - 1);
        } else {
            last.longest = std::max(last.longest, static_cast<std::uint32_t>(bytes.size()));
        }
        before = bytes;
        made_in_ += bytes.size();
    }
    return tree;
}

void Matcher::lay_out_edges(std::vector<Branch> tree) {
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
}

void Matcher::link_fallbacks() {
    // The fallbacks, shallower states first: each value that ends in a state's fallback ends in it too.
    std::vector<Node> order;
    order.reserve(nodes_.size());
    order.push_back(0);
    for (std::size_t at = 0; at < order.size(); ++at) {
        const auto parent = order[at];
        const auto state = nodes_[parent];
        for (auto edge = state.first_edge; edge < state.first_edge + state.edges; ++edge) {
            const auto [byte, to] = edges_[edge];
            const auto fallback = parent == 0 ? 0 : next(state.fallback, byte, made_in_);
            auto& reached = nodes_[to];
            reached.fallback = fallback;
            reached.longest = std::max(reached.longest, nodes_[fallback].longest);
            reached.quoted_bits |= nodes_[fallback].quoted_bits;
            order.push_back(to);
        }
    }
}

}  // namespace common::secrets::internal

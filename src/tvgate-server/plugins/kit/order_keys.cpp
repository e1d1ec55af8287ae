#include "kit/order_keys.h"

#include <deque>
#include <mutex>
#include <string>
#include <unordered_map>

#include "common/secrets.h"

namespace tvgate::plug::kit {
namespace {

/// Far more orders than run at once on a node, in some hundreds of KiB.
constexpr std::size_t kMostKeys = 4096;

struct transparent_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};

class issued_keys {
public:
    void add(std::string_view order_id, std::string_view key) {
        const std::scoped_lock lock(mutex_);
        if (auto found = keys_.find(order_id); found != keys_.end()) {
            found->second = key;
            return;
        }
        if (keys_.size() == kMostKeys) {
            keys_.erase(order_.front());
            order_.pop_front();
        }
        order_.emplace_back(order_id);
        keys_.emplace(order_id, key);
    }

    void keep(std::string_view order_id) {
        const std::scoped_lock lock(mutex_);
        if (const auto found = keys_.find(order_id); found != keys_.end()) {
            common::secrets::keep(found->second);
        }
    }

private:
    std::mutex mutex_;
    std::unordered_map<std::string, std::string, transparent_hash, std::equal_to<>> keys_;
    /// The order ids, the oldest first.
    std::deque<std::string> order_;
};

issued_keys& issued() {
    static issued_keys keys;
    return keys;
}

}  // namespace

void remember_order_key(std::string_view order_id, std::string_view key) {
    if (!order_id.empty() && !key.empty()) {
        issued().add(order_id, key);
    }
}

void keep_order_key(std::string_view order_id) {
    if (!order_id.empty()) {
        issued().keep(order_id);
    }
}

}  // namespace tvgate::plug::kit

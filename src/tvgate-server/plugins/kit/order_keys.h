#pragma once

#include <string_view>

namespace tvgate::plug::kit {

/// The keys of orders that this process has issued, by the order's id. A station may quote its order's key in any later
/// request about the order, in a text that the log shows before the route has read the order: the request keeps the
/// key from the start. The oldest go first once there are many.
void remember_order_key(std::string_view order_id, std::string_view key);

/// Has the log hide, for the rest of the request, the key that this process issued for that order, if any.
void keep_order_key(std::string_view order_id);

}  // namespace tvgate::plug::kit

#include "order.h"

namespace tvgate::plug::norvata {

order::order(kit::PluginRoot& root) : SubApplication(root, "/order") {
    map("POST", "", &order::get_order);
    map("POST", "/auth", &order::get_auth_callback);
    map("GET", web::pattern{R"(/(\S+))"}, &order::get_order_status);
    map("POST", "/canceled", &order::get_canceled_status);
    map("POST", "/completed", &order::get_complete_status);
    map("POST", "/volume", &order::get_volume_status);
    map("POST", "/message", &order::get_notify_status);
    map("POST", "/cb/volume", &order::get_volume_status);
    map("POST", "/cb/message", &order::get_notify_status);
    map("POST", "/cb/complete", &order::get_complete_status);
    map("POST", "/cb/cancel", &order::get_canceled_status);
}

}  // namespace tvgate::plug::norvata

#pragma once

#include <string>

#include "kit/SubApplication.h"
#include "kit/transfer.h"

namespace tvgate::plug::norvata {

/// "/order": the partner's orders and questions about them, and the stations' events.
class order : public kit::SubApplication {
public:
    explicit order(kit::PluginRoot& root);

private:
    // From the partner: order_intake.cpp, order_status.cpp.
    void get_order();
    void get_order_status(const std::string& order_id);

    // From the station: order_auth.cpp, order_events.cpp.
    void get_auth_callback();
    void get_volume_status();
    void get_notify_status();
    void get_complete_status();
    void get_canceled_status();
};

/// Unlike the plug-in's other senders, those for orders report a failed transfer as 502.
constexpr kit::Sender order_sender(const char* channel, kit::Sender::Peer peer) {
    return {.channel = channel,
            .peer = peer,
            .failure_status = 502,
            .failure_line_end = "",
            .before_status = " : ",
            .names_language = true};
}

constexpr auto kToStation = order_sender("/order/forward", kit::Sender::Peer::Station);
constexpr auto kToPartner = order_sender("/order/upstream", kit::Sender::Peer::Partner);

}  // namespace tvgate::plug::norvata

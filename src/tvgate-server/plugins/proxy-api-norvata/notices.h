#pragma once

#include <string>

#include "kit/ApiConfig.h"
#include "kit/OrderRef.h"

namespace tvgate::plug::norvata {

using kit::OrderRef;

struct Notice;

/// Tells the partner's back-end how one order is getting on. Each notice has its own send loop, and returns the status
/// of its last attempt.
class Notices {
public:
    Notices(const kit::PluginRoot& plugin, const kit::ApiConfig& config, std::string base_url, OrderRef order)
        : plugin_(plugin), config_(config), base_url_(std::move(base_url)), order_(std::move(order)) {}

    int _order_send_accept() const;
    int _order_send_fueling() const;
    int _order_send_complete(const std::string& litres, const std::string& date) const;
    int _order_send_cancel(const std::string& reason) const;
    int _order_send_volume(const std::string& litres) const;
    int _order_send_message(const std::string& message) const;

private:
    /// `fields` are the notice's own members, `details` its own part of the log label.
    int send(const Notice& notice, common::Json fields, const std::string& details) const;
    [[nodiscard]] std::string rnn_if_known() const;

    const kit::PluginRoot& plugin_;
    const kit::ApiConfig& config_;
    std::string base_url_;
    OrderRef order_;
};

}  // namespace tvgate::plug::norvata

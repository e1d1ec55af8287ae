#pragma once

#include <string>

#include "codes.h"

namespace tvgate::plug::kerova {

/// "/refueling", and "/order" as well: the partner's prepaid orders, and the stations' events about them.
class refueling : public kit::SubApplication {
public:
    explicit refueling(kit::PluginRoot& root);

private:
    // From the partner: refueling_intake.cpp.
    void get_refueling_prepaid();

    // From the partner, and not provided.
    void get_refueling_postpaid();
    void get_refueling_prepaid_cancel(const std::string& order_id);
    void refuse_unprovided(const char* log_sub_path, const std::string& opening, const std::string& closing);

    // From the station: refueling_events.cpp.
    void cb_order_volume();
    void cb_order_message();
    void cb_order_complete();
    void cb_order_cancel();
};

/// As `answer_json`, with the charset named.
void answer_error_with_charset(kit::Exchange& call, const Error& error);

}  // namespace tvgate::plug::kerova

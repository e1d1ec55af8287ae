#pragma once

#include <string>

#include "kit/PluginRoot.h"

namespace tvgate::plug::nvgoods {

/// NvGoods: the back-end of Norvata's mobile application reads the goods catalogue, and orders goods from the shops
/// of the stations.
class proxyNvGoodsApi : public kit::PluginRoot {
public:
    explicit proxyNvGoodsApi(const Host& host);

    // The endpoints of a station's goods service; empty for an empty station URL.

    static std::string get_forward_api_goodsList_url(const std::string& url) { return below(url, "/station/goods"); }
    static std::string get_forward_api_create_url(const std::string& url) { return below(url, "/order/create"); }
    static std::string get_forward_api_confirm_url(const std::string& url) { return below(url, "/order/confirm"); }
    static std::string get_forward_api_cancel_url(const std::string& url) { return below(url, "/order/cancel"); }
    static std::string get_forward_api_status_url(const std::string& url) { return below(url, "/order/status"); }

private:
    static std::string below(const std::string& url, const char* path) { return url.empty() ? url : url + path; }
};

}  // namespace tvgate::plug::nvgoods

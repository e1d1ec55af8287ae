#pragma once

#include <string>

#include "kit/PluginRoot.h"

namespace tvgate::plug::kerova {

/// Kerova: a fuel-card operator logs in, lists stations and pumps, and sends prepaid orders.
class proxyKerovaApi : public kit::PluginRoot {
public:
    explicit proxyKerovaApi(const Host& host);

    /// The kind of payment of an order that names none.
    [[nodiscard]] static std::string defaultContractId() { return "default"; }
};

}  // namespace tvgate::plug::kerova

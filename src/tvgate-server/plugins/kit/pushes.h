#pragma once

#include "kit/SubApplication.h"

namespace tvgate::plug::kit {

/// "/callback": where stations push their prices and their configuration. A push is answered as soon as its sender and
/// its form are checked, and stored afterwards; the outcome of that is only logged.
class StationPushes : public SubApplication {
protected:
    /// What a plug-in takes for a configuration. A price list is always an array.
    enum class Form { Array, Object, Either };

    StationPushes(PluginRoot& root, Form configuration_form);

private:
    struct Push;

    void get_prices_callback();
    void get_config_callback();
    void receive(const Push& push, Form form);

    Form configuration_form_;
};

/// The first item of a comma-separated list of keys.
std::string first_key(const std::string& list);

}  // namespace tvgate::plug::kit

#pragma once

#include "kit/SubApplication.h"

/// The partner's API has routes for which the gateway has no service. They answer 501, and ask nobody.
namespace tvgate::plug::petrix {

void answer_not_provided(web::context& context);

class balance : public kit::SubApplication {
public:
    explicit balance(kit::PluginRoot& root);

private:
    void get_balance();
};

class prices : public kit::SubApplication {
public:
    explicit prices(kit::PluginRoot& root);

private:
    void not_provided() { answer_not_provided(context()); }
};

class orders : public kit::SubApplication {
public:
    explicit orders(kit::PluginRoot& root);

private:
    void not_provided() { answer_not_provided(context()); }
};

}  // namespace tvgate::plug::petrix

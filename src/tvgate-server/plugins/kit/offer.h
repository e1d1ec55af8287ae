#pragma once

#include <string>

#include "common/exceptions.h"
#include "kit/Station.h"

/// What a station offers a partner, from its "Config": the product, pump and payment of a new order are checked against
/// it, and what they resolve to goes into the order's registration record. Each step throws `OfferRefusal`.
namespace tvgate::plug::kit {

/// Why an order does not fit the offer: 403 for what is disabled, else 400. A plug-in that has statuses of its own
/// for these catches this and goes by the reason.
struct OfferRefusal : common::except::ExceptionHTTP {
    enum class Reason { NotOffered, Disabled, NoProductCode, NoPayCode, Malformed };

    OfferRefusal(const char* text, Reason why)
        : ExceptionHTTP(text, why == Reason::Disabled ? 403 : 400), reason(why) {}

    Reason reason;
};

/// An entry of the station's product map.
class Product {
public:
    /// `key` is the partner's name for it.
    Product(const Station& station, std::string key);

    /// The station's code for it.
    [[nodiscard]] const std::string& code() const { return code_; }
    /// Per litre, in whole kopecks.
    [[nodiscard]] double price() const;

    void require_on_pump(int pump) const;
    /// Checks that it may be sold, and adds its ids, names and price to a registration record.
    void add_to(Json& record) const;

private:
    const Station& station_;
    std::string key_;
    const Json& entry_;
    std::string code_;
};

/// Checks the kind of payment that the partner calls `key`, and adds its code, ids and name to a registration record.
void add_payment(Json& record, const Station& station, const std::string& key);

}  // namespace tvgate::plug::kit

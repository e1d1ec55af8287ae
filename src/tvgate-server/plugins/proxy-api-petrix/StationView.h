#pragma once

#include <map>
#include <string>

#include "common/json.h"

namespace tvgate::plug::petrix {

using common::Json;

/// The partner's station object, made of the stored station and of what the station itself reports.
class StationView {
public:
    /// The details leave empty texts out and name a product's grade; the answer about one column does neither.
    enum class Form { Details, Column };

    StationView(const Json& stored, Form form) : stored_(stored), form_(form) {}

    /// The stored products that the station has too, at its prices, and the station's own columns.
    [[nodiscard]] Json live(const Json& state) const;
    /// The stored copy alone, with every column offline.
    [[nodiscard]] Json cached(bool reference) const;

private:
    using ProductsByCode = std::map<std::string, Json>;

    [[nodiscard]] Json outline() const;
    [[nodiscard]] Json live_product(const Json& stored, const Json& reported) const;
    [[nodiscard]] Json live_column(const Json& reported, int number, const ProductsByCode& products) const;
    [[nodiscard]] Json postpaid_order(const Json& reported, const Json& product) const;
    void set_text(Json& object, const char* name, const std::string& text) const;

    const Json& stored_;
    Form form_;
};

}  // namespace tvgate::plug::petrix

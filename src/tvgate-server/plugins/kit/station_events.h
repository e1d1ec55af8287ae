#pragma once

#include <string>
#include <string_view>

#include "kit/ApiConfig.h"

/// What a station reports about a refuelling order: volume, a message, completion, cancellation. These are the checks
/// that all partners' handlers share; each refuses with its own status and text.
namespace tvgate::plug::kit {

constexpr auto kCanceledWithoutReason = "Отмена заказа (без указания причины)";

struct StationEvent {
    Json body;
    std::string apikey;  ///< The body's, or else the query's.

    /// Refuses a body that is no JSON with 400 and `unreadable`, and JSON null with 412.
    static StationEvent read(Exchange& call, std::string_view unreadable = "Ошибка в данных статуса выполнения заказа");

    /// A member as text; `fallback` when it is missing.
    [[nodiscard]] std::string text(std::string_view name, const std::string& fallback = {}) const;
    /// The same, with `fallback` for an empty text too.
    [[nodiscard]] std::string text_or(std::string_view name, const std::string& fallback) const;
    /// The gateway's id of the order.
    [[nodiscard]] std::string id() const { return text("id"); }
    /// The partner's id of the order, under either spelling.
    [[nodiscard]] std::string order_id() const { return text("orderid", text("orderId")); }
    [[nodiscard]] std::string trannum() const { return text("trannum"); }
    /// "TimeUTC" in seconds; 0 when it is missing or no date can be made of it.
    [[nodiscard]] double time_utc() const;

    void require_apikey() const;
    /// The API key is there, and "proxykey" is the server's node key: only a station has that.
    void require_sender(const PluginRoot& plugin) const;
    void require_id() const;
    /// "appName", when it is given, is this plug-in's.
    void require_addressed_to(const PluginRoot& plugin) const;
    /// "vol": a finite number of litres, at least 0.
    [[nodiscard]] double volume_reading() const;

    /// The configuration of the event's API key.
    [[nodiscard]] ApiConfig configuration(Exchange& call) const;
};

/// The partner's id of a stored order. Refuses an event that names another one.
std::string confirmed_order_id(const Json& stored, const std::string& named);
/// The same, but an event need not name one.
std::string stored_order_id(const Json& stored, const std::string& named);

/// Stores the end of an order. Refuses with the update's status, so that the station repeats what was not stored.
Json store_order_end(Exchange& call, const Json& record);

/// The partner's base URL, once the configuration is seen to be complete enough for an event.
std::string event_destination(const ApiConfig& config);

/// An order as the holder of one API key may see it.
struct OrderLookUp {
    enum class Result { Found, Missing, Foreign, Failed };

    Result result;
    Json order;  ///< Null unless it was found.
};

OrderLookUp look_up_order(Exchange& call, const ApiConfig& config, const std::string& id);

/// The caller's own order. Refuses with 500 when the database failed, so that the station repeats; else with 400.
Json load_own_order(Exchange& call, const ApiConfig& config, const std::string& id);

}  // namespace tvgate::plug::kit

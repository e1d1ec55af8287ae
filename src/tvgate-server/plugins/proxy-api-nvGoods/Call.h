#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "_helpers.h"
#include "kit/ApiConfig.h"

/// The frame around every handler: the request id, the log lines, the key check and the form of an answer.
namespace tvgate::plug::nvgoods {

/// How far a request has come, which decides how its answer is logged.
struct Stage {
    enum class Names { Nothing, Order, StationAndOrder };

    const char* answer_line = nullptr;  ///< Null for an answer that is not logged.
    Names names = Names::Nothing;
};

struct Route {
    const char* channel;  ///< The sub-path of its log channel.
    const char* arrival_line;
    Stage stage{};
    bool makes_request_id = true;  ///< For a request that brings none.
};

/// The refusals of a body that is no JSON (500), and of JSON null (412).
struct BodyTexts {
    const char* unreadable;
    const char* null;
};

constexpr BodyTexts kOrderBody{"Ошибка обработки данных заказа", "Неверные данные заказа"};

class Call : public kit::Exchange {
public:
    /// Logs the arrival.
    Call(kit::PluginRoot& root, web::context& context, const Route& route);

    const std::string channel;
    std::string apikey;
    std::string request_id;
    Stage stage;

    // What the request is about, as far as that is known. The log lines name these.

    std::string station_id;
    std::string order_id;   ///< The application's.
    std::string system_id;  ///< The gateway's id of the order.
    std::string remark;     ///< For the line of the answer.

    /// The end of a log line: " [X-Request-ID:'…']".
    [[nodiscard]] std::string tag() const;
    /// " Заказ : '…' ('…')"; empty in a handler that is not about an order.
    [[nodiscard]] std::string order_part() const;
    /// " '…'", with the station, and the order part.
    [[nodiscard]] std::string station_part() const;

    [[nodiscard]] bool is_post() const { return request().method() == "POST"; }
    [[nodiscard]] Json json_body(const BodyTexts& texts = kOrderBody) const;

    void require_apikey() const;
    /// The configuration of the API key, which must be this plug-in's.
    kit::ApiConfig authorise(std::string_view foreign_key = kForeignKey);
    /// The same, with the block of `station_id`.
    kit::ApiConfig authorise_at_station();

    /// Logs and sends the answer: an array without its nulls, and no body for a scalar.
    void reply(int status, Json body);
    /// Logs a refusal and, unless the answer has gone, answers with its error block and the members of `beside`.
    void refuse(const Refusal& refusal, Json beside = Json::object());

private:
    static constexpr std::string_view kForeignKey = "Не верно указана платежная система(2)";

    void require_own_key(int look_up_status, const kit::ApiConfig& config, std::string_view foreign_key) const;
};

/// The base of the sub-applications whose handlers run in the frame.
class Handler : public kit::SubApplication {
protected:
    using SubApplication::SubApplication;

    /// Runs `steps`, which answer or throw a `Refusal`.
    void handle(const Route& route, const std::function<void(Call&)>& steps);
};

}  // namespace tvgate::plug::nvgoods

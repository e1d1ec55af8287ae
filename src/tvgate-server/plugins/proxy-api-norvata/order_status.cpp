// GET /order/<id>: the stored order, and unless "fwd" says no, the station's own view of it.

#include "common/text.h"
#include "kit/Station.h"
#include "order.h"

namespace tvgate::plug::norvata {
namespace {

using common::except::require;
using common::except::require_ok;
using namespace common::_js;
using namespace kit;

Json error_object(int status, const std::string& text) {
    return {{"error", status}, {"errMsg", text}};
}

Json text_or_null(const std::string& text) {
    return text.empty() ? Json() : Json(text);
}

Json load_order(Exchange& call, const std::string& apikey, const std::string& order_id) {
    require(!apikey.empty(), 401, "Не задан ключ авторизации запроса");
    Json config;
    const int looked_up = call.db.getKeyParams(apikey, "", config, call.plugin.apiName());
    // A look-up that failed for the server says nothing of the key: the partner is to ask again, not to drop it.
    require(looked_up < 500, looked_up, "Ошибка получения данных конфигурации");
    require(looked_up == 200, 401, "Запрос не прошел авторизацию");
    Json stored;
    require_ok(call.db.getOrderApiData({{"orderid", order_id}, {"apikey", apikey}}, stored), "Заказ не найден");
    return stored;
}

void add_reason(Json& answer, const Json& stored) {
    const auto reason = _json_str_value(stored, "Reason");
    // The partner takes an order that has neither an end nor a reason for expired, even while it runs.
    const bool unconfirmed = reason.empty() && _json_str_value(stored, "StationDateEnd").empty();
    set_unless_empty(answer, "Reason", unconfirmed ? "Нет подтверждения завершения заправки" : reason);
    set_unless_empty(answer, "ReasonId", unconfirmed ? "expired" : _json_str_value(stored, "ReasonId"));
}

Json status_answer(const Json& stored) {
    // The stored order's member, or else that of the partner's original request.
    const auto text = [&](const char* path, const char* other = "") {
        return _json_str_value(stored, path, _json_str_value(stored, other));
    };
    const auto number = [&](const char* path, const char* other = "") {
        return _json_dbl_value(stored, path, _json_dbl_value(stored, other, 0));
    };
    const auto integer = [&](const char* path) { return _json_int_value(stored, path, -1); };

    const int pump = integer("trk");
    Json answer{{"Id", text("orderid")},
                {"ColumnId", pump >= 0 ? pump : _json_int_value(stored, "request.ColumnId", pump)},
                {"ContractId", text("request.ContractId")},
                {"DateCreate", text("DateCreate", "request.DateCreate")},
                {"DateRegister", text("DateRegister")},
                {"DateEnd", text_or_null(text("data.DateEnd", "DateEnd"))},
                {"FuelMarka", text("FuelMarka", "request.FuelMarka")},
                {"FuelExtendedId", integer("prodcod")},
                {"ExtendedId", integer("trannum") > 0 ? Json(integer("trannum")) : Json()},
                {"OrderType", text("OrderTypeName", "request.OrderType")},
                {"OrderVolume", number("OrderValue", "request.OrderVolume")},
                {"Litre", number("Litre", "request.Litre")},
                {"Sum", number("OrderSumma", "request.Sum")},
                {"LitreCompleted", number("volcompleted")},
                {"PriceFuel", number("price", "request.PriceFuel")},
                {"PayCode", integer("paycod")},
                {"StationDateBeg", text_or_null(text("StationDateBeg"))},
                {"StationDateEnd", text_or_null(text("StationDateEnd"))},
                {"StationExtendedId", integer("request.StationExtendedId")},
                {"StationId", integer("request.StationId")},
                {"Status", text("OrderStatusName")},
                {"StationStatus", text("StationStatusName", "OrderStatusName")}};
    set_unless_empty(answer, "SysOrderId", text("id"));
    set_unless_empty(answer, "FuelId", text("request.FuelId"));
    for (const char* name : {"SumPaid", "SumPaidCompleted"}) {
        if (const double sum = _json_dbl_value(find(stored, "request"), name, 0); sum > 0) {
            answer[name] = sum;
        }
    }
    add_reason(answer, stored);
    return answer;
}

Json station_question(Exchange& call, const ApiConfig& config, const Station& station, const Json& stored) {
    auto question = station.keys.block(call.plugin);
    question.update({{"apikey", config.apikey},
                     {"id_tvon", config.service_id()},
                     {"orderid", _json_str_value(stored, "orderid")},
                     {"paycod", _json_int_value(stored, "paycod", -1)},
                     {"prodcod", _json_int_value(stored, "prodcod", -1)},
                     {"id_shop", _json_int_value(stored, "request.StationExtendedId", -1)},
                     {"trannum", std::to_string(_json_int_value(stored, "trannum", -1))}});
    set_unless_empty(question, "id", _json_str_value(stored, "id"));
    return question;
}

Json logged_form(const SendSettings& settings, const Json& question) {
    return {{"SendTimeout", settings.timeout.count()},
            {"SendPause", settings.pause.count()},
            {"MaxAttempts", settings.attempts},
            {"data", question}};
}

/// Any JSON is the station's view, whatever the status that it comes with.
void take_view(Outcome& view, const Reply& reply) {
    view.status = reply.status;
    if (auto parsed = parse(reply.text)) {
        view = {.status = 200, .answer = std::move(*parsed)};
    } else if (!reply.text.empty()) {
        view.answer = error_object(reply.status, "Нет данных с АЗС");
    }
}

Outcome ask_station(Exchange& call, const std::string& apikey, const Json& stored) {
    const auto station_id = std::to_string(_json_int_value(stored, "request.StationExtendedId", -1));
    const auto config = ApiConfig::of_station(call, apikey, station_id);
    const auto station = Station::reach(call, config, station_id);
    const auto url = station.endpoint("/order/get");
    call.log.debug("PeerUrl: {}", url);
    const auto settings = SendSettings{}.overridden_by(config.params(), "");
    call.log.debug("SendTimeout {}", settings.timeout.count());
    const auto question = station_question(call, config, station, stored);
    const auto label = fmt::format("АЗС='{}' '{}' ('{}')", station_id, _json_str_value(stored, "orderid"),
                                   _json_str_value(stored, "id"));

    Outcome view;
    repeat(settings, [&](const std::string& counter) {
        call.log.info("Отправка запроса на АЗС : {} [URL='{}']{}", label, url, counter);
        call.log.debug("Data : [ {} ] [URL='{}']{}", logged_form(settings, question), url, counter);
        const auto reply = kToStation.post(call.plugin, url, question, settings.timeout);
        call.log.info("Ответ на запрос передачи статуса заказа с АЗС : {} : [HTTP/{}]{}", label, reply.status, counter);
        take_view(view, reply);
        return view.status == 200;
    });
    if (view.answer.is_null()) {
        view.answer = Json::object();
    } else {
        call.log.debug("Data : [ {} ]", view.answer);
    }
    return view;
}

}  // namespace

void order::get_order_status(const std::string& order_id) {
    Json answer;
    const auto steps = [&](Exchange& call) {
        call.log.info("Принят запрос на получение текущего cтатуса заказа '{}'", order_id);
        const auto apikey = call.query("apikey");
        const auto stored = load_order(call, apikey, order_id);
        answer = status_answer(stored);
        if (const auto forward = call.query("fwd"); !forward.empty() && !common::_str::str2bool(forward)) {
            call.answer_json(200, answer);
            return;
        }
        const auto view = ask_station(call, apikey, stored);
        answer["StationData"] = view.answer;
        call.answer_json(view.status, answer);
    };
    serve("/order/status", steps, [&](Exchange& call, const Refusal& refusal) {
        call.log.error("{}", refusal.what());
        // Once the order is found, a refusal concerns only the station's view of it.
        (answer.is_null() ? answer : answer["StationData"]) = error_object(refusal.response_code(), refusal.what());
        call.answer_json(refusal.response_code(), answer);
    });
}

}  // namespace tvgate::plug::norvata

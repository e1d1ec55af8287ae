#include "PartnerEvents.h"

#include <array>

#include "common/dates.h"
#include "common/secrets.h"
#include "common/text.h"
#include "kit/amounts.h"
#include "petrol_stations.h"

namespace tvgate::plug::kerova {
namespace {

using common::_str::leading_number;
using namespace kit;
using namespace std::chrono_literals;

constexpr Sender kToPartner{.channel = "/order/upstream", .peer = Sender::Peer::Partner};
constexpr int kHighestNozzle = 10;

struct Event {
    const char* settings;  ///< The prefix of its send settings in the key's "params".
    const char* title;
    SendSettings defaults;
};

/// In the order of `EventKind`.
constexpr std::array kEvents{
    Event{"message_", "ОПОВЕЩЕНИЕ ДЛЯ КЛИЕНТА", {.timeout = 5s, .attempts = 1, .pause = 1s}},
    Event{"accept_", "ЗАКАЗ СОЗДАН", {.timeout = 10s, .attempts = 3, .pause = 2s}},
    Event{"fueling_", "ОЖИДАНИЕ НАЧАЛА ЗАПРАВКИ", {.timeout = 10s, .attempts = 1, .pause = 1s}},
    Event{"volume_", "ИДЕТ ОТПУСК ТОПЛИВА", {.timeout = 5s, .attempts = 1, .pause = 1s}},
    Event{"complete_", "ЗАВЕРШЕНИЕ ЗАКАЗА", {.timeout = 10s, .attempts = 10, .pause = 3s}},
    Event{"cancel_", "ОТМЕНА ЗАКАЗА", {.timeout = 10s, .attempts = 10, .pause = 3s}},
};

/// In the order of `Rejection`.
constexpr std::array kRejectionTexts{
    "Отмена заказа (произошла неизвестная ошибка)",
    "Таймаут пуска ТРК",
    "Ошибка пуска ТРК",
    "ТРК занята",
    "Неверно указана ТРК",
    "Выполнение заказа прервано в ручную",
    "Отмена заказа (произошла системная ошибка)",
};

constexpr bool is_taken(int status) {
    return status == 200 || status == 204;
}

/// 0 for an empty text, and -1 for one that is no number.
double quantity(const std::string& text) {
    return text.empty() ? 0 : leading_number(text).value_or(-1);
}

double litres_of(const Particulars& particulars) {
    return cut_to(quantity(particulars.litres), 1000);
}

/// Of litres, price and sum, the third stands in for a price or a sum that is no number.
Json receipt(const OrderRef& order, const Particulars& particulars, const std::string& currency) {
    const double litres = litres_of(particulars);
    double price = rounded_money(quantity(particulars.price));
    double sum = rounded_money(quantity(particulars.sum));
    if (sum < 0 && (litres > 0 || price > 0)) {
        sum = rounded_money(litres * price);
    }
    if (price < 0 && litres > 0) {
        price = cut_to(sum / litres, 100);
    }
    const auto money = [&](double amount) { return Json{{"currency", currency}, {"amount", amount}}; };
    Json result{{"quantity", litres},
                {"vatRate", 0},
                {"vatAmount", money(0)},
                {"amount", money(sum)},
                {"product",
                 {{"productId", particulars.product_id},
                  {"name", particulars.product_name},
                  {"vatRate", 0},
                  {"price", money(price)}}}};
    common::_js::set_unless_empty(result, "number", order.trannum);
    return result;
}

Json body_of(EventKind kind, const OrderRef& order, const Particulars& particulars, const std::string& currency) {
    Json body{{"prepaidRefuelingId", order.order_id}, {"state", __cbStatus_as_str(kind)}};
    const int nozzle = common::_str::leading_int(particulars.nozzle).value_or(0);
    if (kind == EventKind::pumpReady && nozzle >= 1 && nozzle <= kHighestNozzle) {
        body["nozzleNumber"] = nozzle;
    } else if (kind == EventKind::filling) {
        body["dispensedQuantity"] = litres_of(particulars);
    } else if (kind == EventKind::processed) {
        body["receipt"] = receipt(order, particulars, currency);
    } else if (kind == EventKind::rejected) {
        body["rejectionReasonCode"] = __rejReason_as_str(particulars.rejection);
        body["rejectionReasonDescription"] =
            particulars.description.value_or(kRejectionTexts.at(static_cast<std::size_t>(particulars.rejection)));
    }
    return body;
}

std::string label_of(const OrderRef& order, const Particulars& particulars) {
    using namespace common::_str;
    return fmt::format(
        "{} RNN='{}'{} Время UTC ='{}'", order.label(), order.trannum,
        particulars.station_time.empty() ? "" : fmt::format(" Время АЗС='{}'", particulars.station_time),
        particulars.utc_time.empty() ? tojson_gmtime(get_timeset_value(), prec_milliseconds) : particulars.utc_time);
}

}  // namespace

std::string callback_token(std::string token) {
    common::secrets::remember(token);
    return token;
}

bool PartnerEvents::_order_send_updates(Exchange& call, EventKind kind, const OrderRef& order,
                                        const Particulars& particulars) const {
    const auto& event = kEvents.at(static_cast<std::size_t>(kind));
    const auto channel = "/refueling/event/" + __cbStatus_as_str(kind);
    call.plugin.channel(channel).info("Передача статуса обновления заказа в сервис ({})", __cbStatus_as_str(kind));

    const auto body = body_of(kind, order, particulars, currency_of(config));
    if (kind == EventKind::processed || kind == EventKind::rejected) {
        Json updated;
        call.db.runOrderUpdate({{"id", order.id}}, body, updated);
    }
    const auto sending = fmt::format("Передача статуса {} : {{label}} [URL='{{url}}']{{counter}}", event.title);
    const auto answered =
        fmt::format("Ответ на отправку статуса {} : : {{label}} [HTTP/{{status}}]{{counter}}", event.title);
    const Delivery delivery{.sender = kToPartner,
                            .url = base_url + "/callback/prepaid/events",
                            .body = body,
                            .headers = {{"Authorization", "Bearer " + token}},
                            .settings = event.defaults.overridden_by(config.params(), event.settings).at_least_once(),
                            .accepts = is_taken,
                            .channel = channel.c_str(),
                            .lines = {sending.c_str(), answered.c_str()},
                            .label = label_of(order, particulars)};
    return is_taken(deliver(call.plugin, delivery).status);
}

}  // namespace tvgate::plug::kerova

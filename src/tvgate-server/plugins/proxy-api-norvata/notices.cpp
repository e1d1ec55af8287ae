#include "notices.h"

#include "common/text.h"
#include "kit/send_loop.h"
#include "kit/station_events.h"
#include "order.h"

namespace tvgate::plug::norvata {

using common::Json;
using namespace std::chrono_literals;

struct Notice {
    const char* path;      ///< Also its log channel. In the URL a slash follows.
    const char* settings;  ///< The prefix of its send settings in the key's "params".
    kit::SendSettings defaults;
    kit::LoopLines lines;
};

namespace {

constexpr Notice kAccept{"/order/accept",
                         "accept_",
                         {.timeout = 10s, .attempts = 5, .pause = 2s},
                         {"Передача статуса ЗАКАЗ ПРИНЯТ НА АЗС : {label} [URL='{url}']{counter}",
                          "Ответ на отправку статуса ЗАКАЗ ПРИНЯТ НА АЗС : {label} : [HTTP/{status}]{counter}"}};
constexpr Notice kFueling{"/order/fueling",
                          "fueling_",
                          {.timeout = 10s, .attempts = 1, .pause = 1s},
                          {"Отправка статуса НАЧАЛО ЗАПРАВКИ : {label} [URL='{url}']{counter}",
                           "Ответ на отправку статуса НАЧАЛО ЗАПРАВКИ : {label} : [HTTP/{status}]{counter}"}};
constexpr Notice kCompleted{"/order/completed",
                            "complete_",
                            {.timeout = 10s, .attempts = 10, .pause = 5s},
                            {"Отправка статуса ЗАВЕРШЕНИЕ ЗАКАЗА : {label} [URL='{url}']{counter}",
                             "Ответ на отправку статуса ЗАВЕРШЕНИЕ ЗАКАЗА : {label} : [HTTP/{status}]{counter}"}};
constexpr Notice kCanceled{"/order/canceled",
                           "cancel_",
                           {.timeout = 10s, .attempts = 10, .pause = 3s},
                           {"Отправка статуса ОТМЕНЫ ЗАКАЗА : {label}{counter}",
                            "Ответ на отправку статуса ОТМЕНЫ ЗАКАЗА : {label} : [HTTP/{status}]{counter}"}};
constexpr Notice kVolume{"/order/volume",
                         "volume_",
                         {.timeout = 5s, .attempts = 1, .pause = 1s},
                         {"Отправка СЧЕТЧИКА НАЛИВА : {label} [URL='{url}']{counter}",
                          "Ответ на отправку СЧЕТЧИКА НАЛИВА : {label} : [HTTP/{status}]{counter}"}};
constexpr Notice kMessage{"/order/message",
                          "message_",
                          {.timeout = 5s, .attempts = 1, .pause = 1s},
                          {"Отправка СООБЩЕНИЕ ДЛЯ КЛИЕНТА : {label} [URL='{url}']{counter}",
                           "Ответ на отправку СООБЩЕНИЕ ДЛЯ КЛИЕНТА : : [HTTP/{status}]{counter}"}};

}  // namespace

int Notices::_order_send_accept() const {
    return send(kAccept, {}, rnn_if_known());
}

int Notices::_order_send_fueling() const {
    return send(kFueling, {}, rnn_if_known());
}

int Notices::_order_send_complete(const std::string& litres, const std::string& date) const {
    return send(kCompleted, {{"litre", litres}, {"extended_date", date}},
                fmt::format(" RNN='{}' Время='{}' Объем='{}'", order_.trannum, date, litres));
}

int Notices::_order_send_cancel(const std::string& reason) const {
    return send(kCanceled, {{"reason", reason.empty() ? kit::kCanceledWithoutReason : reason}},
                fmt::format("{} Причина='{}'", rnn_if_known(), reason));
}

int Notices::_order_send_volume(const std::string& litres) const {
    return send(kVolume, {{"litre", litres}}, fmt::format("{} Объем='{}'", rnn_if_known(), litres));
}

int Notices::_order_send_message(const std::string& message) const {
    return send(kMessage, {{"message", message}}, fmt::format("{} Сообщение='{}'", rnn_if_known(), message));
}

std::string Notices::rnn_if_known() const {
    return order_.trannum.empty() ? "" : fmt::format(" RNN='{}'", order_.trannum);
}

int Notices::send(const Notice& notice, Json fields, const std::string& details) const {
    fields["apikey"] = config_.apikey;
    fields["order_id"] = order_.order_id;
    common::_js::set_unless_empty(fields, "extended_system_id", order_.id);
    if (long number = 0; common::_str::_stol(order_.trannum, &number) == 0) {
        fields["extended_order_id"] = number;
    }
    const kit::Delivery delivery{.sender = kToPartner,
                                 .url = base_url_ + notice.path + "/",
                                 .body = fields,
                                 .settings = notice.defaults.overridden_by(config_.params(), notice.settings),
                                 .channel = notice.path,
                                 .lines = notice.lines,
                                 .label = order_.label() + details};
    return kit::deliver(plugin_, delivery).status;
}

}  // namespace tvgate::plug::norvata

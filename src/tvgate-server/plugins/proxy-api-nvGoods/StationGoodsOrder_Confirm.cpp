#include "OrderRecord.h"
#include "StationGoodsOrder.h"
#include "StationLink.h"
#include "Upstream.h"
#include "kit/amounts.h"
#include "order_look_up.h"
#include "proxyNvGoodsApi.h"
#include "states.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

constexpr Stage kLookingUp{"Ответ на подтверждение по заказу на АЗС", Stage::Names::StationAndOrder};
constexpr Stage kAtStation{"Ответ на запрос подтверждения заказа Товаров на АЗС", Stage::Names::StationAndOrder};
constexpr Route kRoute{"/GoodsOrder/confirm", "Принят запрос на подтверждение заказа по товарам", kLookingUp};

constexpr StationOperation kConfirm{
    .url = proxyNvGoodsApi::get_forward_api_confirm_url,
    .settings = "confirm_goods_order",
    .sending_line = "Перенаправление запроса на подтверждение заказа Товаров на АЗС",
    .repeat_line = "Повторное перенаправление запроса на подтверждение заказа Товаров на АЗС",
    .no_answer = "Ошибка выполнения подтверждения заказа на АЗС"};

constexpr RecordLines kRecordLines{
    .saving =
        "Сохранение ответа на запрос подтверждения заказа Товаров на АЗС в БД{order} Статус : '{entry_state}' : "
        "'{entry_reason}'",
    .updating = "Обновление данных в таблице заказов (ПОДТВЕРЖДЕНИЕ):{order} Статус : '{state}' : '{reason}'",
    .adding =
        "Формирование записи в журнале истории выполнения заказа (ПОДТВЕРЖДЕНИЕ):{order} Статус : '{entry_state}' : "
        "'{entry_reason}'",
    .failed =
        "Ошибка выполнения запроса на сохранение истории заказа (ПОДТВЕРЖДЕНИЕ): {error}{order} Статус : "
        "'{entry_state}' : '{entry_reason}'"};

constexpr Upstream::Channels kUpstreamChannels{.loop = "/callback/upstream", .sender = "/callback/upstream"};

/// The station needs a code to hand the goods out by. Without one from the application, the order's id gives it.
std::string client_code(const Call& call, const Json& request) {
    constexpr std::size_t kLength = 6;
    const auto given = _json_str_value(request, "client_Id");
    return given.empty() ? call.system_id.substr(0, kLength) : given;
}

Json station_request(Json request, const std::string& client_id) {
    set_unless_empty(request, "client_Id", client_id);
    for (const auto* name : {"comment", "extended_order_id"}) {
        set_unless_empty(request, name, _json_str_value(request, name));  // As texts.
    }
    return request;
}

Json confirmation_answer(const Call& call, const Report& confirmed, int status, const std::string& comment,
                         const Times& started) {
    auto answer =
        _success_block(_json_bool_value(confirmed.body, "success", status == 200), confirmed.text("comment", comment));
    answer["order_Id"] = confirmed.text("order_Id", call.order_id);
    confirmed.times(started).add_to(answer);
    confirmed.copy_to(answer, {"extended_order_id", "client_Id"});
    confirmed.copy_goods_to(answer);
    return answer;
}

__orderStates_t order_state_after(const Report& confirmed, __stationStates_t state) {
    const bool returned = __orderStates_resolv(confirmed.text("opStatus")) == o_Returned;
    if (is_cancellation(state)) {
        return o_Canceled;
    }
    if (state == st_Expire) {
        return o_Expire;
    }
    if (state == st_Completed && returned) {
        return o_Returned;
    }
    return order_state_of(state, returned ? o_Returned : o_inProgress);
}

/// Adds the states, the reasons and the sum, and returns the order's state.
__orderStates_t add_confirmation(OrderRecord& record, const Report& confirmed, const std::string& comment) {
    const auto state = __stationStates_resolv(confirmed.text("status", __stationStates_as_str(st_inProgress)));
    const auto order_state = order_state_after(confirmed, state);
    if (state != st_Unknown) {
        record.set("StationStatus", "StationStatusName", __stationStates_as_str(state));
    }
    record.set("Status", "OrderStatusName", __orderStates_as_str(order_state));
    set_unless_empty(record.main, "Reason", comment);
    confirmed.copy_to(record.history, {"reason"});
    if (const auto sum = confirmed.operation_sum()) {
        record.main["ordersum"] = record.history["sum"] = *sum;
    }
    return order_state;
}

Json completion_notice(const Call& call, const Report& confirmed, const std::string& client_id) {
    Json notice{{"status", __orderStates_as_str(o_Completed)}};
    set_unless_empty(notice, "order_Id", call.order_id);
    set_unless_empty(notice, "client_Id", confirmed.text("client_Id", client_id));
    set_unless_empty(notice, "comment", confirmed.text("reason"));
    confirmed.operation_times().add_to(notice);
    confirmed.copy_to(notice, {"smena_num"});
    confirmed.copy_goods_to(notice);
    if (const auto number = confirmed.integer("extended_order_id")) {
        notice["extended_order_id"] = *number;
    }
    if (const auto sum = confirmed.operation_sum()) {
        notice["sum"] = kit::rounded_money(*sum);
    }
    return notice;
}

}  // namespace

void StationGoodsOrderConfirm::confirm_GoodsOrder() {
    handle(kRoute, [](Call& call) {
        const auto request = call.json_body();
        const auto order = StoredOrder::of_caller(call, request);
        require_known_station(call);
        require(order.is_open(), 422, fmt::format("Подтверждение заказа в статусе '{}' запрещено", order.state()));
        const auto link = StationLink::open(call);

        call.stage = kAtStation;
        const auto started = Times::now();
        const auto client_id = client_code(call, request);
        const auto comment = _json_str_value(request, "comment");
        const auto posted = link.ask_about_order(call, kConfirm, station_request(request, client_id));
        const Report confirmed{posted.answer};
        call.reply(posted.status, confirmation_answer(call, confirmed, posted.status, comment, started));

        // A refusal that names no state leaves the order open.
        if (posted.status != 200 || (confirmed.declines() && confirmed.text("status").empty())) {
            return;
        }
        auto record = OrderRecord::of_answer(call, confirmed, confirmed.operation_times(), link.config.service_id(),
                                             client_id, request);
        const auto order_state = add_confirmation(record, confirmed, comment);
        record.store(call, kRecordLines);
        if (order_state == o_Completed) {
            Upstream::of(link.config)
                .notify(call, kUpstreamChannels, completion_notice(call, confirmed, client_id),
                        __orderStates_as_str(order_state));
        }
    });
}

}  // namespace tvgate::plug::nvgoods

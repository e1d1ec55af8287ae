#include "OrderRecord.h"
#include "StationGoodsOrder.h"
#include "StationLink.h"
#include "order_look_up.h"
#include "proxyNvGoodsApi.h"
#include "states.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

constexpr Stage kLookingUp{"Ответ на запрос отмены резервированния по заказу на АЗС", Stage::Names::StationAndOrder};
constexpr Stage kAtStation{"Ответ на запрос отмены резервирования Товаров на АЗС", Stage::Names::StationAndOrder};
constexpr Route kRoute{"/GoodsOrder/cancel", "Принят запрос на отмену резервированния по заказу", kLookingUp};

constexpr StationOperation kCancel{
    .url = proxyNvGoodsApi::get_forward_api_cancel_url,
    .settings = "cancel_goods_order",
    .sending_line = "Перенаправление запроса на отмену резервирования Товаров на АЗС",
    .repeat_line = "Повторное перенаправление запроса на отмену резервирования Товаров на АЗС",
    .no_answer = "Ошибка выполнения отмены резервирования на АЗС"};

constexpr RecordLines kRecordLines{
    .saving =
        "Сохранение ответа на запрос отмены резервирования Товаров на АЗС в БД{order} Статус : '{entry_state}' : "
        "'{entry_reason}'",
    .updating = "Обновление данных в таблице заказов (ОТМЕНА):{order} Статус : '{state}' : '{reason}'",
    .adding =
        "Формирование записи в журнале истории выполнения заказа (ОТМЕНА):{order} Статус : '{entry_state}' : "
        "'{entry_reason}'",
    .failed = "Ошибка выполнения запроса на сохранение истории заказа (ОТМЕНА): {error}{order}"};

Json station_request(const Json& request) {
    auto data = Json::object();
    for (const auto* name : {"client_Id", "comment", "extended_order_id"}) {
        set_unless_empty(data, name, _json_str_value(request, name));
    }
    return data;
}

Json cancellation_answer(const Call& call, const Report& canceled, const std::string& comment) {
    auto answer = _success_block(_json_bool_value(canceled.body, "success", false), canceled.text("comment", comment));
    answer["order_Id"] = canceled.text("order_Id", call.order_id);
    canceled.times().add_to(answer);
    return answer;
}

/// A station that declines may have handed the goods out, unless it says that the order is cancelled already.
bool is_canceled(const Report& canceled) {
    return !canceled.declines() || is_cancellation(__stationStates_resolv(canceled.text("status")));
}

void add_cancellation(OrderRecord& record, const Report& canceled, const std::string& comment, const Times& started) {
    record.main["DateEnd"] = started.date_utc;
    set_unless_empty(record.main, "DateEnd", canceled.times().date_utc);
    record.set("StationStatus", "StationStatusName", canceled.text("status", __stationStates_as_str(st_Canceled)));
    record.set("Status", "OrderStatusName", __orderStates_as_str(o_Canceled));
    set_unless_empty(record.main, "Reason", comment);
    canceled.copy_to(record.history, {"reason"});
}

}  // namespace

void StationGoodsOrderCancel::cancel_GoodsOrder() {
    handle(kRoute, [](Call& call) {
        const auto request = call.json_body();
        call.require_apikey();
        const auto order = StoredOrder::of_caller(call, request);
        require(order.is_open(), 422, fmt::format("Заказ в статусе '{}' отменить нельзя", order.state()));
        const auto link = StationLink::open(call);

        call.stage = kAtStation;
        const auto started = Times::now();
        const auto comment = _json_str_value(request, "comment");
        const auto posted = link.ask_about_order(call, kCancel, station_request(request));
        const Report canceled{posted.answer};
        call.reply(posted.status, cancellation_answer(call, canceled, comment));

        if (posted.status == 200 && is_canceled(canceled)) {
            auto record = OrderRecord::of_answer(call, canceled, canceled.times(), link.config.service_id(),
                                                 _json_str_value(request, "client_Id"), request);
            add_cancellation(record, canceled, comment, started);
            record.store(call, kRecordLines);
        }
    });
}

}  // namespace tvgate::plug::nvgoods

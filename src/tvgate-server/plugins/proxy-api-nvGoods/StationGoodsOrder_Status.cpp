// The two requests that change nothing: an order's status, and the announcement of a return.

#include "Report.h"
#include "StationGoodsOrder.h"
#include "StationLink.h"
#include "kit/amounts.h"
#include "order_look_up.h"
#include "proxyNvGoodsApi.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

// Once the station is asked, the answer's line and the failure's text are worded as the cancellation's.

constexpr Stage kLookingUp{"Ответ на опрос состояния по заказу на АЗС", Stage::Names::StationAndOrder};
constexpr Stage kAtStation{"Ответ на запрос отмены резервирования Товаров на АЗС", Stage::Names::StationAndOrder};
constexpr Route kRoute{"/GoodsOrder/status", "Принят запрос на опрос состояния выполнения заказа по товарам",
                       kLookingUp};

constexpr StationOperation kStatus{
    .url = proxyNvGoodsApi::get_forward_api_status_url,
    .settings = "status_goods_order",
    .sending_line = "Перенаправление запроса на получение статуса заказа Товаров на АЗС",
    .repeat_line = "Повторное перенаправление запроса на получение статуса заказа Товаров на АЗС",
    .no_answer = "Ошибка выполнения отмены резервирования на АЗС"};

/// A number. Only beside an "opSumma" that is none does the order's own sum go out as text.
void add_sum(Json& answer, const Report& state) {
    if (const auto sum = state.operation_sum()) {
        answer["sum"] = *sum;
    } else if (const auto order_sum = common::_str::leading_number(state.text("sum"))) {
        answer["sum"] = common::_str::dbl2str(kit::rounded_money(*order_sum), 6);
    }
}

Json status_answer(const Call& call, const Report& state, const Json& request, const StoredOrder& order,
                   const Times& started) {
    auto answer = Json::object();
    set_unless_empty(answer, "order_Id", state.text("order_Id", call.order_id));
    set_unless_empty(answer, "client_Id", state.text("client_Id", _json_str_value(request, "client_Id")));
    set_unless_empty(answer, "extended_order_id", state.text("extended_order_id", order.text("trannum")));
    set_unless_empty(answer, "comment", state.text("reason"));
    state.copy_to(answer, {"status", "smena_num"});
    state.copy_goods_to(answer);
    state.operation_times(started).add_to(answer);
    add_sum(answer, state);
    return answer;
}

}  // namespace

void StationGoodsOrderStatus::status_GoodsOrder() {
    handle(kRoute, [](Call& call) {
        call.order_id = call.query("order_Id");
        const auto request = call.is_post() ? call.json_body() : Json();
        const auto order = StoredOrder::of_caller(call, request);
        require_known_station(call);
        const auto link = StationLink::open(call);

        call.stage = kAtStation;
        const auto started = Times::now();
        auto question = Json::object();
        set_unless_empty(question, "extended_order_id", order.text("trannum"));
        const auto posted = link.ask_about_order(call, kStatus, std::move(question));
        call.reply(posted.status, status_answer(call, Report{posted.answer}, request, order, started));
    });
}

void StationGoodsOrderReturn::return_GoodsOrder() {
    serve("/GoodsOrder/return", [](kit::Exchange& call) {
        call.log.info("Принят запрос на возврат товаров по заказу");
        call.answer(200);
    });
}

}  // namespace tvgate::plug::nvgoods

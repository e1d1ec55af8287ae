#include "GoodsList.h"

#include <algorithm>

#include "common/text.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

struct Listing {
    Route route;
    const char* query;
    const char* cache_name;
    const char* cache_failure;
    bool selects_goods;
};

constexpr Listing kGroups{
    .route = {"/GoodsGroups",
              "Принят запрос на получение справочника Групп Товаров",
              {"Ответ на запрос справочника Групп Товаров"}},
    .query = "SELECT _goods_json_groups($1::json)",
    .cache_name = "gd_groups",
    .cache_failure = "Ошибка обновления переданного серийного номера для справочника Групп Товаров",
    .selects_goods = false};

constexpr Listing kGoods{
    .route = {"/GoodsList", "Принят запрос на получение справочника Товаров", {"Ответ на запрос справочника Товаров"}},
    .query = "SELECT _goods_json_goods($1::json)",
    .cache_name = "gd_goods",
    .cache_failure = "Ошибка обновления переданного серийного номера для справочника Товаров",
    .selects_goods = true};

Json selection_of(const Call& call, const Listing& listing) {
    Json selection{{"appName", call.plugin.apiName()}, {"apikey", call.apikey}};
    set_unless_empty(selection, "groupId", call.query("groupId"));
    if (listing.selects_goods) {
        set_unless_empty(selection, "goodsId", call.query("goodsId"));
    }
    const int serial = common::_str::leading_int(call.query("serial")).value_or(-1);
    if (common::_str::str2bool(call.query("force"))) {
        selection.update({{"force", 1}, {"serial", std::max(serial, 0)}});
    } else if (serial >= 0) {
        selection["serial"] = serial;
    }
    return selection;
}

/// The database refuses with an object that names the status.
int status_of(const Json& rows) {
    const int status = _json_int_value(rows, "error.code", 200);
    return status >= 200 && status <= 599 ? status : 500;
}

int highest_serial(const Json& rows) {
    int highest = -1;
    if (rows.is_array()) {
        for (const auto& row : rows) {
            highest = std::max(highest, _json_int_value(row, "serial", -1));
        }
    }
    return highest;
}

void note_handed_out(Call& call, const Listing& listing, const std::string& company_uid, int serial) {
    try {
        Json unread;
        int result_status = 0;
        call.db.runQuery({"SELECT tvon._set_serial_cache($1, $2::uuid, $3)", listing.cache_name, company_uid, serial},
                         unread, result_status);
    } catch (const common::except::Exception&) {
        call.log.error("{}{}", listing.cache_failure, call.tag());
    }
}

void list(Call& call, const Listing& listing) {
    const auto config = call.authorise();
    const auto selection = selection_of(call, listing);
    call.db.require_connection(call.log);
    auto rows = query_json(call.db, {listing.query, selection}).value;
    require(!rows.is_null(), 404, "Ошибка получения данных");
    const int status = status_of(rows);
    const int serial = highest_serial(rows);
    call.reply(status, std::move(rows));

    // Only a whole list shows how far the application has come.
    if (serial > 0 && !contains(selection, "groupId") && !contains(selection, "goodsId")) {
        note_handed_out(call, listing, _json_str_value(config.key_block(), "CompanyId"), serial);
    }
}

}  // namespace

void GoodsGroups::get_GoodsGroups() {
    handle(kGroups.route, [](Call& call) { list(call, kGroups); });
}

void GoodsList::get_GoodsList() {
    handle(kGoods.route, [](Call& call) { list(call, kGoods); });
}

}  // namespace tvgate::plug::nvgoods

#include "kit/offer.h"

#include <algorithm>

#include "common/exceptions.h"
#include "kit/amounts.h"

namespace tvgate::plug::kit {
namespace {

using common::except::require;
using namespace common::_js;

constexpr auto kNoSuchProduct = "Не найдены данные по продукту";

std::string required_text(const Json& entry, const char* name, const char* refusal) {
    auto text = _json_str_value(entry, name);
    require(!text.empty(), 400, refusal);
    return text;
}

}  // namespace

Product::Product(const Station& station, std::string key)
    : station_(station), key_(std::move(key)), entry_(find(station.block, "Config.mapProducts." + key_)) {
    require(!entry_.is_null(), 400, kNoSuchProduct);
    code_ = required_text(entry_, "prodCode", "Не заданы данные по продукту");
}

double Product::price() const {
    return rounded_money(_json_dbl_value(entry_, "price", 0));
}

void Product::require_on_pump(int pump) const {
    const auto& codes = find(station_.block, fmt::format("Config.Pumps.{}", pump));
    require(!codes.is_null(), 400, "Не верно указана ТРК в заказе");
    require(codes.is_array(), 400, "Не удалось получить данные кофигурации АЗС");
    const auto is_this = [&](const Json& code) {
        return code.is_number() && dump(std::trunc(code.get<double>())) == code_;
    };
    require(std::any_of(codes.begin(), codes.end(), is_this), 400, "На указанной ТРК нет такого продукта");
}

void Product::add_to(Json& record) const {
    require(_json_bool_value(entry_, "Enable", false), 403, "Нет разрешение на отпуск по данному продукту");
    record["prodmap_uid"] = required_text(entry_, "mapId", kNoSuchProduct);
    record["product_uid"] = required_text(entry_, "prodId", kNoSuchProduct);
    record["price"] = price();
    record["fuelmap"] = key_;
    record["prodcod"] = code_;
    set_unless_empty(record, "fuelName", _json_str_value(entry_, "mapName"));
    set_unless_empty(record, "price_uid", _json_str_value(entry_, "priceId"));
}

void add_payment(Json& record, const Station& station, const std::string& key) {
    const auto& entry = find(station.block, "Config.mapPayments." + key);
    require(!entry.is_null(), 400, "Не удалось получить данные по договору оказания услуг/(Виду Оплаты)");
    require(_json_bool_value(entry, "Enable", false), 403, "Оплата по текущему договору оказания услуг звапрещена");
    record["paycode"] = required_text(entry, "payCode", "Не удалось определить Вид Оплаты");
    record["payment_uid"] = required_text(entry, "payId", "Не удалось определить идентификатор Вида Оплаты");
    record["paymap_uid"] = required_text(entry, "mapId", "Не удалось идентификатор договора оказания услуг");
    set_unless_empty(record, "payName", _json_str_value(entry, "mapName"));
}

}  // namespace tvgate::plug::kit

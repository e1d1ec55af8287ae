#include "kit/offer.h"

#include <algorithm>

#include "kit/amounts.h"

namespace tvgate::plug::kit {
namespace {

using namespace common::_js;
using enum OfferRefusal::Reason;

constexpr auto kNoSuchProduct = "Не найдены данные по продукту";

void require(bool condition, OfferRefusal::Reason reason, const char* text) {
    if (!condition) {
        throw OfferRefusal(text, reason);
    }
}

std::string required_text(const Json& entry, const char* name, OfferRefusal::Reason reason, const char* refusal) {
    auto text = _json_str_value(entry, name);
    require(!text.empty(), reason, refusal);
    return text;
}

}  // namespace

Product::Product(const Station& station, std::string key)
    : station_(station), key_(std::move(key)), entry_(find(station.block, "Config.mapProducts." + key_)) {
    require(!entry_.is_null(), NotOffered, kNoSuchProduct);
    code_ = required_text(entry_, "prodCode", NoProductCode, "Не заданы данные по продукту");
}

double Product::price() const {
    return rounded_money(_json_dbl_value(entry_, "price", 0));
}

void Product::require_on_pump(int pump) const {
    const auto& codes = find(station_.block, fmt::format("Config.Pumps.{}", pump));
    require(!codes.is_null(), NotOffered, "Не верно указана ТРК в заказе");
    require(codes.is_array(), Malformed, "Не удалось получить данные кофигурации АЗС");
    require(std::ranges::count(product_codes(codes), code_) > 0, NotOffered, "На указанной ТРК нет такого продукта");
}

void Product::add_to(Json& record) const {
    require(_json_bool_value(entry_, "Enable", false), Disabled, "Нет разрешение на отпуск по данному продукту");
    record["prodmap_uid"] = required_text(entry_, "mapId", NotOffered, kNoSuchProduct);
    record["product_uid"] = required_text(entry_, "prodId", NotOffered, kNoSuchProduct);
    record["price"] = price();
    record["fuelmap"] = key_;
    record["prodcod"] = code_;
    set_unless_empty(record, "fuelName", _json_str_value(entry_, "mapName"));
    set_unless_empty(record, "price_uid", _json_str_value(entry_, "priceId"));
}

void add_payment(Json& record, const Station& station, const std::string& key) {
    const auto& entry = find(station.block, "Config.mapPayments." + key);
    require(!entry.is_null(), NotOffered, "Не удалось получить данные по договору оказания услуг/(Виду Оплаты)");
    require(_json_bool_value(entry, "Enable", false), Disabled,
            "Оплата по текущему договору оказания услуг звапрещена");
    record["paycode"] = required_text(entry, "payCode", NoPayCode, "Не удалось определить Вид Оплаты");
    record["payment_uid"] = required_text(entry, "payId", Malformed, "Не удалось определить идентификатор Вида Оплаты");
    record["paymap_uid"] = required_text(entry, "mapId", Malformed, "Не удалось идентификатор договора оказания услуг");
    set_unless_empty(record, "payName", _json_str_value(entry, "mapName"));
}

}  // namespace tvgate::plug::kit

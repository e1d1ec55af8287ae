#include "order_records.h"

#include <array>
#include <climits>
#include <span>

#include "common/exceptions.h"
#include "kit/amounts.h"

namespace tvgate::plug::dashboard {
namespace {

using common::Json;
using common::except::require;
using namespace common::_js;

constexpr auto kWrongSum = "Неверно указана стоимость в заказе";

enum class Kind { Text, Integer, Number };

/// A member of a form. It counts as given when it is a text that is not empty, or a number above 0.
struct Field {
    const char* name;
    Kind kind;
    const char* stored_as;
    const char* when_missing = nullptr;  ///< Null for an optional one.
};

constexpr std::array kUpdateForm{
    Field{"_id", Kind::Text, "orderid", "Не указан id заказа"},
    Field{"id_tvon", Kind::Text, "id_tvon", "Не указан id платежной системы"},
    Field{"_comment", Kind::Text, "Reason"},
    Field{"trk", Kind::Integer, "trk"},
    Field{"trannum", Kind::Integer, "trannum"},
    Field{"timeend", Kind::Text, "StationDateEnd"},
    Field{"volume", Kind::Number, "vol"},
    Field{"status", Kind::Text, "StationStatus"},
    Field{"payname", Kind::Text, "payname"},
};

constexpr std::array kCreateForm{
    Field{"_id", Kind::Text, "_id", "Не указан id заказа"},
    Field{"id_tvon", Kind::Integer, "id_tvon", "Не указан id_tvon заказа"},
    Field{"company", Kind::Text, "company", "Не указан company заказа"},
    Field{"status", Kind::Text, "status", "Не указан status заказа"},
    Field{"payname", Kind::Text, "payname", "Не указан payname заказа"},
    Field{"prodname", Kind::Text, "prodname", "Не указан prodname заказа"},
    Field{"prodcode", Kind::Integer, "prodcode", "Не указан prodcode заказа"},
    Field{"paycode", Kind::Integer, "paycode", "Не указан paycode заказа"},
    Field{"station", Kind::Text, "station", "Не указан station  заказа"},
    Field{"price", Kind::Number, "price", "Не указан price  заказа"},
    Field{"timebeg", Kind::Text, "timereg", "Не указан timebeg  заказа"},
    Field{"trk", Kind::Integer, "trk", "Не указан trk  заказа"},
    Field{"trannum", Kind::Integer, "trannum"},
    Field{"timeend", Kind::Text, "timeend"},
};

/// Null when it is not given.
Json value_of(const Json& form, const Field& field) {
    if (field.kind == Kind::Text) {
        const auto text = _json_str_value(form, field.name);
        return text.empty() ? Json() : Json(text);
    }
    const double number =
        field.kind == Kind::Integer ? _json_int_value(form, field.name, 0) : _json_dbl_value(form, field.name, 0);
    return number > 0 ? Json(number) : Json();
}

Json record_of(const Json& form, std::span<const Field> fields) {
    Json record;
    for (const auto& field : fields) {
        if (auto value = value_of(form, field); !value.is_null()) {
            record[field.stored_as] = std::move(value);
        } else if (field.when_missing != nullptr) {
            throw common::except::ExceptionHTTP(field.when_missing, 500);
        }
    }
    return record;
}

/// The database keeps an amount's hundredths in 32 bits.
double in_range(double amount) {
    require(std::fabs(std::round(amount * 100)) <= INT_MAX, 400, kWrongSum);
    return amount;
}

}  // namespace

Json update_record(const Json& form) {
    return record_of(form, kUpdateForm);
}

Json create_record(const Json& form, const common::log::Channel& log) {
    auto record = record_of(form, kCreateForm);
    const double price = _json_dbl_value(form, "price", 0);
    const double given_litres = _json_dbl_value(form, "ordervol", 0);
    const double given_sum = _json_dbl_value(form, "summa", 0);

    const double litres = in_range(given_litres > 0 ? given_litres : kit::cut_to(given_sum / price, 100));
    const double cost = in_range(kit::rounded_money(litres * price));
    const double sum = given_sum > 0 ? given_sum : cost;
    require(litres > 0 || sum > 0, 500, "Не указан ordervol или summa заказа");
    if (sum != cost) {
        log.debug("ordervol [{} ]", litres);
        log.debug("price [{} ]", price);
        log.debug("summa [{} ]", cost);
        throw common::except::ExceptionHTTP(kWrongSum, 400);
    }
    record.update({{"OrderType", given_litres > 0 ? "liters" : "money"}, {"ordervol", litres}, {"summa", sum}});
    return record;
}

}  // namespace tvgate::plug::dashboard

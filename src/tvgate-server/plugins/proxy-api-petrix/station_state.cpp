// One station, or one of its columns, with its live state. The details fall back on the stored copy when the station
// is of no help; the answer about a column never does.

#include "StationView.h"
#include "common/text.h"
#include "kit/pump_status.h"
#include "station_queries.h"
#include "stations.h"

namespace tvgate::plug::petrix {
namespace {

using namespace common::_js;
using namespace kit;
using Reason = StationUnavailable::Reason;

constexpr KeyTest kForDetails{.unknown_key = "Не верно указан ключ авторизации запроса",
                              .flags_first = true,
                              .incomplete_status = 404,
                              .incomplete_code = Code::notFound};
constexpr KeyTest kForColumn{.unknown_key = "Не верно указаны данные авторизации",
                             .flags_first = false,
                             .incomplete_status = 404,
                             .incomplete_code = Code::notFound};

constexpr auto kSenderChannel = "/stations/forward";
constexpr auto kConfigurationLine = "{} :[HTTP/{}]";
constexpr auto kStationLine = "Ошибка получения данных с АЗС : {} :[HTTP/{}]";
constexpr auto kWrongStationId = "Значение идентификатора АЗС указано не верно";
constexpr auto kLookUpFailed = "Запрос не прошел проверку";
constexpr auto kStationFailed = "Ошибка получения состояния АЗС";
constexpr auto kBadState = "Ошибка в данных состояния АЗС";

int positive_number(const std::string& digits, const char* refusal) {
    const int number = common::_str::leading_int(digits).value_or(0);
    require(number >= 1, 400, Code::requestMalformed, refusal);
    return number;
}

Json stored_station(Exchange& call, const data::Query& query, const std::string& station_id, const char* no_rows) {
    const auto rows = select_json_if_any(call, query);
    require(!rows.is_null(), 404, Code::notFound, no_rows);
    require(_json_str_value(first_object(rows), "id") == station_id, 404, Code::notFound,
            "Не удалось получить данные по АЗС");
    return first_object(rows);
}

struct LookUp {
    ApiConfig config;
    int status = 0;
    std::string error{};
};

LookUp look_up(Exchange& call, const std::string& apikey, const std::string& station_id) {
    LookUp found{.config = {.apikey = apikey, .document = {}}};
    found.status =
        call.db.getStationApiConfig(apikey, station_id, found.config.document, found.error, call.plugin.apiName());
    return found;
}

bool has_answered(const Reply& reply) {
    return reply.status == 200 || reply.status == 201;
}

/// The station's state: JSON null, or something with "columns".
std::optional<Json> state_in(const Reply& reply) {
    auto state = parse(reply.text);
    return state && (state->is_null() || find(*state, "columns").is_array()) ? std::move(state) : std::nullopt;
}

// The details

/// Nothing for a station that is listed, but disabled or without an address.
std::optional<PumpSource> details_source(Exchange& call, const std::string& apikey, const std::string& station_id) {
    const auto found = look_up(call, apikey, station_id);
    if (found.status != 200) {
        call.log.error("Ошибка выполнения запроса ({})", found.status);
        throw ApiError(500, Code::internal, kLookUpFailed, found.error);
    }
    try {
        return PumpSource::of(found.config, station_id, kStrict);
    } catch (const StationUnavailable& why) {
        if (why.response_code() == 404) {
            throw ApiError(404, Code::notFound, why.what());
        }
        call.log.error(kConfigurationLine, why.what(), why.reason == Reason::Disabled ? 501 : 404);
        call.log.warning("Продолжение выполнения c ипользованием кэшированных данных конфигурации АЗС '{}'",
                         station_id);
        return std::nullopt;
    }
}

void answer_cached(Exchange& call, const Json& station, const char* why, int status) {
    call.log.error(kStationLine, why, status);
    call.log.warning("Ипользуются кэшированные данные конфигурации (без доступа к АЗС) :[HTTP/200]");
    call.log.debug("ответ : {}", station);
    call.answer_json(200, station);
}

void answer_details(Exchange& call, const PumpSource& source, const Json& stored, const std::string& station_id) {
    const StationView view(stored, StationView::Form::Details);
    call.log.info("Перенаправление запроса для получения состояния АЗС : АЗС '{}'", station_id);
    const auto reply = source.ask(call.plugin.channel(kSenderChannel), kAllPumps);
    call.log.debug("Данные : {}", reply.text);
    call.log.info("Получен ответ на запрос состояния состояния АЗС : АЗС '{}' :[HTTP/{}]", station_id, reply.status);
    if (!has_answered(reply)) {
        answer_cached(call, view.cached(_json_bool_value(stored, "reference", false)), kStationFailed, reply.status);
        return;
    }
    const auto state = state_in(reply);
    if (!state) {
        answer_cached(call, view.cached(false), kBadState, 500);
        return;
    }
    const auto station = view.live(*state);
    for (const auto& product : find(station, "products")) {
        call.log.info("ProdElement : {}", product);
    }
    call.answer_json(200, station);
    call.log.debug("Data : [ {} ]", station);
    call.log.info("Передача данных ответа текущих статусов ТРК АЗС='{}' :[HTTP/{}]", station_id, reply.status);
}

// One column

ApiError look_up_refusal(const LookUp& failed) {
    switch (failed.status) {
        case 401:
            return {401, Code::notAuthorized, kLookUpFailed, failed.error};
        case 403:
            return {501, Code::notImplemented, kLookUpFailed, failed.error};
        case 404:
        case 407:
            return {404, Code::notFound, kLookUpFailed, failed.error};
        default:
            return {500, Code::internal, kLookUpFailed, failed.error};
    }
}

PumpSource column_source(Exchange& call, const std::string& apikey, const std::string& station_id) {
    const auto found = look_up(call, apikey, station_id);
    if (found.status != 200) {
        throw look_up_refusal(found);
    }
    try {
        // An empty URL is asked all the same, and fails as a station that cannot be reached.
        return PumpSource::of(found.config, station_id, kStrict, EmptyUrl::Asked);
    } catch (const StationUnavailable& why) {
        const bool listed = why.response_code() != 404;
        throw ApiError(listed ? 403 : 404, listed ? Code::internal : Code::notFound, why.what());
    }
}

/// A status below 400 would pass for success, and becomes 500.
ApiError station_refusal(int station_status) {
    switch (const int status = station_status < 400 ? 500 : station_status) {
        case 401:
        case 407:
            return {401, Code::notAuthorized, kStationFailed};
        case 403:
            return {status, Code::notImplemented, kStationFailed};
        case 404:
            return {status, Code::notFound, kStationFailed};
        case 429:
            return {status, Code::rateLimitExceeded, kStationFailed};
        case 500:
            return {status, Code::internal, kStationFailed};
        default:
            return {status, Code::requestMalformed, kStationFailed};
    }
}

Json live_column(Exchange& call, const PumpSource& source, const Json& stored, const std::string& column) {
    const auto station_id = _json_str_value(stored, "id");
    call.log.info("Запрос успешно принят для перенаправления на АЗС N {}", station_id);
    call.log.info("Перенаправление запроса для получения состояния АЗС N {}", station_id);
    const auto reply = source.ask(call.plugin.channel(kSenderChannel), column);
    call.log.debug("Данные : {}", reply.text);
    call.log.info("Получен ответ на запрос состояния состояния АЗС N {} :[HTTP/{}]", station_id, reply.status);
    if (!has_answered(reply)) {
        throw station_refusal(reply.status);
    }
    call.log.debug("Данные исх: {}", stored);
    const auto state = state_in(reply);
    require(state.has_value(), 500, Code::internal, kBadState);
    return StationView(stored, StationView::Form::Column).live(*state);
}

}  // namespace

void stations::get_stations_id(const std::string& station_id) {
    serve_api([&](Exchange& call, FailureLog& failures) {
        failures.line = "{} HTTP [{}]";
        call.log.info("Принят запрос на получение конфигурации АЗС {}", station_id);
        const auto apikey = partner_key(call);
        const int number = positive_number(station_id, kWrongStationId);

        failures.shows_answer = true;
        const auto query = __get_station_conf_query(kForDetails.contract_of(call, apikey), number, std::nullopt);
        const auto stored = stored_station(call, query, station_id, "Данные по АЗС не найдены");

        failures.line = kConfigurationLine;
        const auto source = details_source(call, apikey, station_id);
        call.log.info("Запрос успешно принят {} перенаправления на АЗС '{}'", source ? "для" : "без", station_id);
        if (source) {
            answer_details(call, *source, stored, station_id);
        } else {
            answer_cached(call, StationView(stored, StationView::Form::Details).cached(true),
                          "Ипользуются кэшированные данные конфигурации АЗС", 203);
        }
    });
}

void stations::get_station_column(const std::string& station_id, const std::string& column) {
    serve_api([&](Exchange& call, FailureLog& failures) {
        const auto label = fmt::format("АЗС='{}' TRK='{}'", station_id, column);
        call.log.info("Принят запрос на получение cтатуса ТРК для АЗС :  {}", label);
        const auto apikey = partner_key(call);
        const int number = positive_number(station_id, kWrongStationId);
        const int pump = positive_number(column, "Значение номера ТРК указано не верно");

        failures.shows_answer = true;
        const auto query = __get_station_conf_query(kForColumn.contract_of(call, apikey), number, pump);
        const auto stored = stored_station(call, query, station_id, "Данные отсутствуют");
        require(!find(stored, "columns").empty(), 404, Code::notFound, "Отсутствуют данные по ТРК АЗС");
        require(!find(stored, "products").empty(), 404, Code::notFound, "Отсутствуют данные по Продуктам");

        failures.line = kConfigurationLine;
        const auto source = column_source(call, apikey, station_id);

        failures.line = kStationLine;
        const auto station = live_column(call, source, stored, column);
        call.answer_json(200, station);
        call.log.debug("Data : [ {} ]", station);
        call.log.info("Передача данных ответа текущего статуса ТРК {} :[HTTP/200]", label);
    });
}

}  // namespace tvgate::plug::petrix

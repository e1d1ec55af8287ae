#include "stations.h"

#include "common/secrets.h"
#include "common/text.h"
#include "station_queries.h"

namespace tvgate::plug::petrix {
namespace {

using namespace kit;

constexpr KeyTest kForList{.unknown_key = "Не верно указаны данные авторизации",
                           .flags_first = true,
                           .incomplete_status = 501,
                           .incomplete_code = Code::notImplemented};

void answer_error(Exchange& call, const FailureLog& style, const ApiError& error) {
    call.log.error("{}", fmt::format(fmt::runtime(style.line), error.what(), error.response_code()));
    if (style.shows_answer) {
        call.log.debug("ответ : {}", error.body());
    }
    call.answer_json(error.response_code(), error.body());
}

}  // namespace

Contract KeyTest::contract_of(Exchange& call, const std::string& apikey) const {
    using enum ContractRow::Fault;
    const auto row = ContractRow::of_key(call, apikey);
    require(row.has_value(), 401, Code::notAuthorized, unknown_key);
    const auto disabled = row->first_of({ServiceDisabled, ContractDisabled});
    const auto incomplete = row->first_of({NoCompany, NoService});
    if (disabled && (flags_first || !incomplete)) {
        throw ApiError(501, Code::notImplemented, ContractRow::text_of(*disabled));
    }
    if (incomplete) {
        throw ApiError(incomplete_status, incomplete_code, ContractRow::text_of(*incomplete));
    }
    return row->contract();
}

std::string partner_key(const Exchange& call) {
    auto key = call.request().header("X-API-Key");
    require(!key.empty(), 401, Code::notAuthorized, "Не задан ключ авторизации запроса");
    return key;
}

stations::stations(PluginRoot& root) : SubApplication(root, "/stations") {
    map("GET", "", &stations::get_stations);
    map("GET", web::pattern{R"(/(\d+))"}, &stations::get_stations_id);
    map("GET", web::pattern{R"(/(\d+)/columns/(\d+))"}, &stations::get_station_column);
    map("GET", "/fwd_request", &stations::get_forward_station);
    map("GET", "/cb_request", &stations::get_callback_station);
}

void stations::serve_api(const std::function<void(Exchange&, FailureLog&)>& steps) {
    FailureLog style;
    const auto guarded = [&](Exchange& call) {
        try {
            steps(call, style);
        } catch (const ApiError& error) {
            answer_error(call, style, error);
        }
    };
    // Only the database's failures come without a code.
    serve("/stations", guarded, [&](Exchange& call, const Refusal& refusal) {
        answer_error(call, style, ApiError(refusal.response_code(), Code::internal, refusal.what()));
    });
}

void stations::get_stations() {
    serve_api([](Exchange& call, FailureLog& failures) {
        const bool columns = common::_str::str2bool(call.query("includeColumns"));
        const bool products = common::_str::str2bool(call.query("includeProducts"));
        call.log.info(
            "Принят запрос на получение списка конфигураций АЗС(Включить в ответ: список ТРК - {} прейскурант - {})",
            columns ? "YES" : "NO", products ? "YES" : "NO");
        const auto apikey = partner_key(call);

        failures.shows_answer = true;
        auto list = select_json_if_any(call, station_list_query(kForList.contract_of(call, apikey), columns, products));
        require(!list.is_null(), 404, Code::notFound, "Данные отсутствуют");
        call.answer_json(200, {{"stations", std::move(list)}});
    });
}

}  // namespace tvgate::plug::petrix

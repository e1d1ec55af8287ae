#include <gmock/gmock.h>

#include "common/proxy/DataControlInterface.h"
#include "common/proxy/http_client.h"

namespace tvgate::data {
namespace {

using common::_js::parse;

constexpr auto kKeyBlock = R"({
    "Enable": true, "ContractId": "C", "Stations": {"7": "S"},
    "params": {"proxykey": "P", "peer_port": 81, "peer_root": "/root/ ", "send_timeout": 5, "send_pause": 2},
    "StationIds": {"S": {"Enable": 1, "params": {"Enable": "true", "host": "h", "nodekey": "N", "send_pause": 0}}}})";

struct Outcome {
    Json record;
    int status = 0;
    std::string error;
};

/// Checks station 7 under the key block above, with a JSON merge patch on top.
Outcome check(const std::string& patch) {
    auto block = parse(kKeyBlock).value();
    block.merge_patch(parse(patch).value());
    Outcome outcome;
    DataControlInterface::_check_StationRequest("K", "7", {{"K", block}}, outcome.record, outcome.status,
                                                outcome.error);
    return outcome;
}

std::string station_params(const std::string& members) {
    return R"({"StationIds": {"S": {"params": {)" + members + "}}}}";
}

TEST(StationRequest, GivesTheRoutingRecord) {
    EXPECT_EQ(check("{}").record,
              parse(R"({"url": "http://h:81/root", "proxykey": "P", "nodekey": "N", "send_timeout": 5,
        "StationUUID": "S", "ContractUUID": "C", "StationId": "7", "apikey": "K"})")
                  .value());
    EXPECT_EQ(check(station_params(R"("ssl": true, "port": 65535, "path": "/p")")).record["url"], "https://h/p");
    EXPECT_EQ(check(station_params(R"("url": "http://u/", "host": null)")).record["url"], "http://u");
    EXPECT_FALSE(check(station_params(R"("url": " / ")")).record.contains("url"));
}

TEST(StationRequest, RefusesWithoutTouchingTheRecord) {
    for (const auto& [patch, status, text] : std::initializer_list<std::tuple<std::string, int, const char*>>{
             {"null", 401, "Ошибка авторизации API"},
             {R"({"Enable": 1})", 405, "Работа с API отключена"},
             {R"({"Stations": null})", 404, "Не найдена конфигурация АЗС"},
             {R"({"Stations": {"7": null}})", 404, "Не удалось определить системный идентификатор АЗС"},
             {R"({"StationIds": null})", 404, "Не найден блок настроек АЗС"},
             {R"({"StationIds": {"S": {"Enable": false}}})", 405, "АЗС отключена от системы"},
             {station_params(R"("Enable": null)"), 405, "АЗС отключена от платежной системы"},
             {station_params(R"("host": "")"), 405, "Не указан ip адрес АЗС"},
             {R"({"params": null})", 405, "Не задан путь расположения сервисов для АЗС"},
         }) {
        const auto outcome = check(patch);
        EXPECT_EQ(std::tie(outcome.status, outcome.error), std::tie(status, text));
        EXPECT_TRUE(outcome.record.is_null());
    }
}

TEST(StationRequest, QueryValuesCannotChangeTheUrl) {
    EXPECT_EQ(http::with_query("/p", {{"none", ""}, {"apikey", "a,,b"}, {"id", "1&x=я #"}}),
              "/p?apikey=a,,b&id=1%26x%3D%D1%8F%20%23");
}

}  // namespace
}  // namespace tvgate::data

#include "tvgate-server/sync/sync.h"

#include <algorithm>

#include "common/exceptions.h"
#include "common/proxy/connection_profile.h"
#include "common/secrets.h"
#include "common/text.h"
#include "tvgate-server/sync/Run.h"
#include "tvgate-server/sync/staging.h"

namespace tvgate {
namespace {

using common::Json;
using common::except::ExceptionHTTP;
using common::except::require;
using common::log::Channel;
using common::log::Level;
using common::secrets::key_matches;
using importing::Import;
using namespace common::_js;

constexpr auto kBadNode = "Ошибка получения данных узла синхронизации";
constexpr auto kEnded = "Завершение процесса синхронизации.";
/// The central part of a run must end well within the 30 minutes after which a node's "busy" mark lapses: a run that
/// outlived it would overlap the next one.
constexpr data::ProfileDefaults kCentralProfile{.query_timeout = 300};

importing::Filters row_filters(const web::request& request) {
    const auto filter = [&](const char* name) -> std::optional<std::vector<int>> {
        const auto list = request.get(name);
        if (list.empty()) {
            return std::nullopt;
        }
        auto numbers = common::_str::int_list(list);
        require(numbers.has_value(), 400, kBadNode);
        return numbers;
    };
    return {.proprietors = filter("_com"),
            .operators = filter("_org"),
            .owners = filter("_own"),
            .stations = filter("_num")};
}

Json status_record(data::DataControlInterface& db, const data::Query& query) {
    Json value;
    try {
        int result_status = 0;
        require(db.runQueryJson(query, value, result_status) > 0, 404, "Отсутствуют данные статуса синхронизации");
    } catch (const common::except::Exception& failure) {
        throw ExceptionHTTP(failure.what(), 500);
    }
    require(!value.is_null(), 404, "Не удалось загрузить данные статуса синхронизации");
    auto record = importing::first_of(value);
    require(record.is_object(), 404, "Получены не верные данные статуса синхронизации");
    return record;
}

void log_refusal(const Channel& log, const ExceptionHTTP& refusal, Level level = Level::error) {
    log.write(level, "{} [HTTP/{}]", refusal.what(), refusal.response_code());
}

}  // namespace

sync::sync(tvgate_server& server) : master(server) {
    map(web::any_method, "", &sync::default_response);
    map(web::any_method, "/prices", &sync::prices_sync);
    map(web::any_method, "/stations", &sync::stations_sync);
    map(web::any_method, "/products", &sync::products_sync);
}

void sync::serve(const Import& kind) {
    auto& call = context();
    const Channel log{fmt::format("tvgate/sync/{}", kind.word)};
    log.info("Получен запрос на запуск сихронизации {} с центральным сервером для узла {}", kind.texts.requested,
             call.request().get("root"));

    Node node;
    try {
        node = authorised_node(kind, log);
    } catch (const ExceptionHTTP& refusal) {
        log_refusal(log, refusal);
        return call.answer(refusal.response_code());
    }

    importing::Filters filters;
    Json record;
    try {
        if (kind.takes_filters) {
            filters = row_filters(call.request());
        }
        record = claim(kind, node, log);
    } catch (const ExceptionHTTP& refusal) {
        log_refusal(log, refusal, refusal.response_code() == 403 ? Level::warning : Level::error);
        log.info(kEnded);
        return call.answer(refusal.response_code());
    }

    importing::Run run(kind, server().db(), log, std::move(record));
    try {
        run.connect(node.central);
    } catch (const ExceptionHTTP& refusal) {
        log_refusal(log, refusal);
        log.info(kEnded);
        return call.answer(refusal.response_code());
    }
    log.info("Процесс синхронизации {} для узла '{}' запущен [HTTP/200]", kind.texts.subject, node.root);
    call.answer(200);
    // The caller has its answer; the slow steps cost only this worker.
    run.carry_out(filters);
}

sync::Node sync::authorised_node(const Import& kind, const Channel& log) const {
    const auto key = context().request().get("key");
    require(common::secrets::node_key_matches(key, server().get_nodeKey()), 401, "Ошибка авторизации");
    auto root = context().request().get("root");
    require(!root.empty(), 400, "Не указан относительный путь корневого узла синхронизации");
    common::_str::toUpper(root);
    const auto folder = data::profiles_folder(server().get_dbProfilesPath());

    importing::require_database(server().db(), log);
    Json config;
    common::except::require_ok(server().db().getCompanyParams(root, config, false), "Ошибка получения данных");
    require(config.is_object(), 500, "Ошибка: неверный блок данных");
    const auto company = config.empty() ? Json() : config.front();
    require(key_matches(key, _json_str_value(company, "params.proxykey")), 404,
            "Не верно определена конфигурация организации");
    const auto profile = _json_str_value(company, "params.ztr_profile");
    require(!profile.empty(), 404, "Не найден профиль доступа к БД синхронизации");
    return {.root = root,
            .interval_seconds = _json_int_value(company, kind.interval_setting, 0),
            .central = data::read_profile(folder + "/" + profile, kCentralProfile)};
}

Json sync::claim(const Import& kind, const Node& node, const Channel& log) {
    auto record =
        status_record(server().db(), {"SELECT get_syncdata($1, $2, $3)", node.root, kind.word, node.interval_seconds});
    log.debug("Sync Data: ( {} )", record);
    require(_json_str_value(record, "root") == node.root && _json_str_value(record, "table") == kind.word, 400,
            kBadNode);

    const auto status = _json_str_value(record, "status");
    const int next = std::max(_json_int_value(record, "next", -1), -1);
    require(status != "wait", 403,
            fmt::format("Не истек таймаут интервала синхронизации ( доступно через {} сек. )", next));
    require(
        status != "busy", 403,
        fmt::format("Синхронизация заблокирована. Не завершен предыдущий процесс ( доступно через {} сек. )", next));
    require(status == "ready", 400, "Ошибка определения статуса синхронизации");
    return record;
}

}  // namespace tvgate

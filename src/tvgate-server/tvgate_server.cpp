#include "tvgate-server/tvgate_server.h"

#include <algorithm>
#include <climits>

#include "common/exceptions.h"
#include "common/log.h"
#include "common/secrets.h"
#include "common/text.h"
#include "tvgate-server/ping.h"
#include "tvgate-server/status.h"
#include "tvgate-server/sync/sync.h"
#include "web/service.h"

namespace tvgate {
namespace {

using common::Json;
using common::except::Exception;
using common::log::Channel;
using namespace common::_js;

/// A request's own credentials are hidden whole before its first line is written, in whatever place they came, until
/// its route looks one of them up: the API key, the control key and the bearer token. X-CTRLKEY is not among them: it
/// is kept where it matches the key that it is compared with, and until then it is the caller's word, hidden only
/// where it is given. The node key is kept whatever the request gives.
void remember_credentials(const web::request& request) {
    for (const auto* name : {"apikey", "key"}) {
        common::secrets::offer(request.get(name));
    }
    common::secrets::offer(request.header("X-API-Key"));
    common::secrets::offer(request.bearer_token());
}

/// Those of a form, as soon as the form is read: a request that reads none does not decode it for them.
void remember_form_credentials(const web::packed_fields& form) {
    for (const auto* name : {"apikey", "key"}) {
        common::secrets::offer(form.first(name));
    }
}

const Channel kLog{"tvgate"};
const Channel kPluginLog{"tvgate/plugins"};

common::db::PGConnection_Params connection_params(const Json& backend) {
    common::db::PGConnection_Params params;
    params.dbhost = _json_str_value(backend, "dbhost", params.dbhost);
    params.dbname = _json_str_value(backend, "dbname", params.dbname);
    params.dbuser = _json_str_value(backend, "dbuser", params.dbuser);
    params.dbpass = _json_str_value(backend, "dbpass", params.dbpass);
    params.pool_size = _json_int_value(backend, "db_conn_poolsize", params.pool_size);
    params.conn_timeout = _json_int_value(backend, "db_conn_timeout", params.conn_timeout);
    if (const int port = _json_int_value(backend, "dbport", params.dbport); port >= 1 && port <= USHRT_MAX) {
        params.dbport = port;
    }
    return params;
}

int debug_flags(const Json& settings) {
    using data::DataControlInterface;
    return (_json_bool_value(settings, "tvon.debug_sql_query", false) ? DataControlInterface::kLogQueries : 0) |
           (_json_bool_value(settings, "tvon.debug_sql_data", false) ? DataControlInterface::kLogData : 0);
}

Json cache_miss(const char* subject, bool has_search_key) {
    Channel("tvgate/cache")
        .error("{} : {}", subject, has_search_key ? "Данные не найдены" : "Не определены параметры поиска");
    return {};
}

}  // namespace

tvgate_server::tvgate_server(web::service& service)
    : web::application(service),
      rootUrl(_json_str_value(service.settings(), "tvon.root", "/tvon")),
      defaultModule(rootUrl),
      nodeKey(_json_str_value(service.settings(), "tvon.key")),
      modPath(_json_str_value(service.settings(), "tvon.modpath", "/opt/ostrel-tarvon/lib/plugins")),
      dbProfilesPath(_json_str_value(service.settings(), "tvon.profiles_path", "/etc/opt/ostrel-tarvon/profiles")),
      dbParams(connection_params(find(service.settings(), "tvon.backend"))),
      srvStatus{{"database", false}} {
    web::watch_forms(&remember_form_credentials);
    try {
        open_database();
        init_plugins();  // Before the built-in routes: a plug-in may take one of their paths over.
        srvStatus["plugins"]["loaded"] = true;
    } catch (const Exception& failure) {
        kLog.error("{}", failure.what());
    }
    attach<ping>("/ping", *this);
    attach<status>("/status", *this);
    attach<sync>("/sync", *this);
    map(web::any_method, "", &tvgate_server::default_response);
    map(web::any_method, "/_init_", &tvgate_server::init_response);
    if (!strict_bool(srvStatus, "plugins.loaded", false)) {
        // The plug-ins' routes are unknown without their list: what may be one of them is the server's fault now,
        // which the caller should try again, not a path that is not there.
        map(web::any_method, web::pattern{"/.*"}, &tvgate_server::unavailable_response);
    }
    log_readiness();
}

tvgate_server::~tvgate_server() = default;

void tvgate_server::main(web::context& call, std::string_view path) {
    common::secrets::keep(nodeKey);
    common::secrets::keep(dbParams.dbpass);  // The secrets of the configuration file, as those of the databases.
    remember_credentials(call.request());
    web::application::main(call, path);
}

void tvgate_server::default_response() {
    context().answer(412);
}

void tvgate_server::unavailable_response() {
    context().answer(500);
}

void tvgate_server::init_response() {
    common::secrets::refuse_offered();
    Channel("tvgate/_init_").info("Проверка инициализации сервера");
    context().answer(200);
}

void tvgate_server::open_database() {
    db().set_debug_level(debug_flags(service().settings()));
    db().db_init(dbParams);
    srvStatus["database"] = db().status() == 1;
}

void tvgate_server::init_plugins() {
    kPluginLog.info("Подключение плагинов");
    srvStatus["plugins"]["loaded"] = false;
    if (db().status() == 0) {
        throw Exception("Нет подключения к БД");
    }
    Json rows;
    int result_status = 0;
    db().get_plug_list(rows, result_status);
    pluginListRead = true;  // An empty list is an answer too; only a failed query is worth another try.
    if (rows.is_null()) {
        throw Exception("Не удалось получить список плагинов");
    }
    for (auto& row : rows) {
        if (row.is_object()) {
            load_plugin(row);
        }
    }
    kPluginLog.debug("{}", rows);
    srvStatus["plugins"]["list"] = std::move(rows);
}

/// Loads the plug-in of one row, and writes the outcome into the row.
void tvgate_server::load_plugin(Json& row) {
    const modInfo module{.api = _json_str_value(row, "api"),
                         .plugin = _json_str_value(row, "plugin"),
                         .path = _json_str_value(row, "path"),
                         .description = _json_str_value(row, "description")};
    row["loaded"] = false;
    if (module.plugin.empty()) {
        row["errstr"] = "Не задана библиотека";
        return;
    }
    if (!_json_bool_value(row, "enabled", true)) {
        kPluginLog.warning("Игнорируется плагин {} API : {} - НЕ ВКЛЮЧЕН", module.plugin, module.api);
        return;
    }
    kPluginLog.info("Загрузка плагина {} имя API : {}", module.plugin, module.api);
    const auto library = fmt::format("{}/lib{}.so", modPath, module.plugin);
    std::string failure;
    try {
        Json no_settings;
        loader().loadPlugins(library, *this, db(), dataForwarder, dataJobber, service(), no_settings);
        attach_plugin(*loader().lastLoaded(), module, row);
        return;
    } catch (const Exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "Ошибка загрузки плагина " + library;
    }
    row["errstr"] = failure;
    kPluginLog.error("Ошибка загрузки плагина : {}", failure);
}

void tvgate_server::attach_plugin(plug::PluginApi& plugin, const modInfo& module, Json& row) {
    const std::string name = plugin.apiName();
    if (!common::_str::str_ignoreCase_cmp(module.api, name)) {
        row["errstr"] = "не соответствие API имени";
        kPluginLog.error("Плангин не будет использоваться : не соответствие API имени - {}", module.api);
        return;
    }
    const auto version = fmt::format("{}.{}", plugin.apiVersion().major, plugin.apiVersion().minor);
    const std::string description = plugin.apiDescr();
    kLog.info("Подключение сервиса : {} версия {} ({})", name, version, description);
    mount(module.path.empty() ? "/api/_" + common::_str::lower_cased(name) : module.path, plugin);
    modules.push_back(module);
    row.update({{"loaded", true},
                {"api", name},
                {"ver", version},
                {"description", module.description.empty() ? description : module.description}});
}

void tvgate_server::log_readiness() const {
    const char* limitation = "";
    if (!strict_bool(srvStatus, "database", false)) {
        kLog.error("Нет поключения к БД - проверьте настройки ");
        limitation = ": без доступа к БД сервисы не доступны";
    } else if (!strict_bool(srvStatus, "plugins.loaded", false)) {
        kLog.warning("Нет подключенных платежных систем - проверьте настройки ");
        limitation = ": в ограниченном режиме";
    }
    kLog.info("Сервер готов к работе{}", limitation);
}

long tvgate_server::uptime() const {
    return service().uptime().count();
}

const modInfo* tvgate_server::find_mod(const std::string& name) const {
    const auto found = std::ranges::find_if(
        modules, [&](const modInfo& module) { return common::_str::str_ignoreCase_cmp(module.api, name); });
    return found == modules.end() ? nullptr : &*found;
}

Json tvgate_server::get_OrderInfoCache(const std::string& apikey, const std::string& order_id) const {
    return cache_miss("Ошибка получения информации о заказе", !apikey.empty() && !order_id.empty());
}

Json tvgate_server::get_StationCfgCache(const std::string& key, const std::string& /*station_id*/) const {
    return cache_miss("Ошибка получения конфигурации АЗС", !key.empty());
}

}  // namespace tvgate

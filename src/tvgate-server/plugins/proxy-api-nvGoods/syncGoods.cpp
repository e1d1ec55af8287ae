#include "syncGoods.h"

#include <algorithm>
#include <cstdint>

#include "common/proxy/CentralConnection.h"
#include "common/proxy/connection_profile.h"
#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::plug::nvgoods {
namespace {

using namespace common::_js;

constexpr auto kNoData = "Ошибка получения данных";

struct Catalogue {
    Route route;
    BodyTexts body;
    const char* table;
    const char* serial_failure;
    const char* filter_line;
    const char* central_rows;
    const char* load_row;
    bool is_goods;
};

constexpr Catalogue kGroups{.route = {"/sync/groups",
                                      "Получен запрос синхронизации групп товаров",
                                      {"Ответ на запрос синхронизации Справочника Групп Товаров"}},
                            .body = {"Ошибка обработки запроса синхронизации групп товаров",
                                     "Неверные данные запроса синхронизации групп товаров"},
                            .table = "tvon.gd_groups",
                            .serial_failure = "Ошибка получения серийного номера для справочника Групп Товаров",
                            .filter_line = "Параметры запроса данных синхронизации справочника Групп Товаров",
                            .central_rows = "SELECT T FROM mpays.mf_goods_rowgroups($1::json) T",
                            .load_row = "SELECT tvon._goods_load_group($1::json, $2)",
                            .is_goods = false};

constexpr Catalogue kGoods{.route = {"/sync/goods",
                                     "Получен запрос синхронизации Справочника Товаров",
                                     {"Ответ на запрос синхронизации справочника товаров"}},
                           .body = {"Ошибка обработки запроса синхронизации Справочника Товаров",
                                    "Неверные данные запроса синхронизации Справочника Товаров"},
                           .table = "tvon.gd_goods",
                           .serial_failure = "Ошибка получения серийного номера для Cправочника Товаров",
                           .filter_line = "Параметры запроса данных синхронизации справочника товаров",
                           .central_rows = "SELECT T FROM mpays.mf_goods_rowlist($1::json) T",
                           .load_row = "SELECT tvon._goods_load_good($1::json, $2)",
                           .is_goods = true};

constexpr auto kStoredSerial = R"(
    SELECT LEAST(max(serial), max(serial_main)) as serial
      FROM {}
     WHERE company_uid = get_path_uid($1) AND NOT (serial IS NULL AND serial_main IS NULL))";

constexpr auto kRootInTree = "SELECT json_agg(c._uid) FROM get_company_childs($1) c WHERE c._uid = get_path_uid($2)";

/// Whose catalogue is loaded, and on what authority.
struct Caller {
    std::string root;
    std::string app_name;
    bool by_control_key = false;
};

void require_database(const Call& call) {
    if (call.db.status() == 0) {
        call.log.alert("Отсутстствует соединение с БД");
        throw Refusal("Ошибка подключения к БД", 500);
    }
}

/// The holder of a company's control key acts under the API key of that company's contract.
void take_company_contract(Call& call, Caller& caller, const std::string& control_key) {
    if (caller.app_name.empty()) {
        caller.app_name = call.plugin.apiName();
    }
    require_database(call);
    const auto rows = query_json(call.db, {"SELECT get_company_contract($1, $2)", caller.root, caller.app_name});
    require(!rows.value.is_null(), 404, kNoData);
    const auto contract = rows.first();
    require(contract.is_object(), 404, "Не найдены данные договора обслуживания");
    if (!common::secrets::key_matches(control_key, _json_str_value(contract, "params.ctrlkey"))) {
        common::secrets::refuse(control_key);  // The caller's word.
        throw Refusal("Ошибка авторизации приложения (ctl)", 401);
    }
    common::secrets::keep(control_key);  // It matched a stored key.
    call.apikey = _json_str_value(contract, "apikey");
    caller.root = _json_str_value(contract, "rootpath", caller.root);
    caller.by_control_key = true;
}

Caller identify(Call& call, const Json& request) {
    Caller caller{.root = _json_str_value(request, "root"), .app_name = _json_str_value(request, "appName")};
    // The key that the sync reads, beside the request's own places: once it is looked up, a key in another of them is
    // the caller's word.
    if (call.apikey.empty()) {
        call.apikey = _json_str_value(request, "apikey");
        common::secrets::offer(call.apikey);
    }
    if (call.apikey.empty()) {
        const auto control_key = call.request().header("X-CTRLKEY");
        common::secrets::offer(control_key);
        require(!caller.root.empty(), 400, "Не указан путь корневого узла синхронизации");
        require(!control_key.empty(), 401, "Ошибка авторизации приложения");
        take_company_contract(call, caller, control_key);
        require(!call.apikey.empty(), 401, "Ошибка авторизации приложения (api)");
    }
    common::_str::toUpper(caller.root);
    return caller;
}

std::string company_profile_name(Call& call, const std::string& root) {
    require_database(call);
    Json company;
    common::except::require_ok(call.db.getCompanyParams(root, company, false), "Ошибка получения данных организации");
    require(company.is_object(), 500, "Ошибка: неверный блок данных");
    return company.empty() ? "" : _json_str_value(company.front(), "params.ztr_profile");
}

/// Checks the key's right to the company, and finds the way to the central database: the key's, else the company's.
common::db::PGConnection_Params authorised_profile(Call& call, const Caller& caller) {
    const auto folder = data::profiles_folder(call.plugin.server().get_dbProfilesPath());
    const auto company_profile = company_profile_name(call, caller.root);
    const auto config = call.authorise();
    if (!caller.by_control_key) {
        const auto key_company = _json_str_value(config.key_block(), "CompanyId");
        require(query_json(call.db, {kRootInTree, key_company, caller.root}).found(), 403,
                "Доступ к сервису заблокирован");
    }
    const auto key_profile = _json_str_value(config.params(), "ztr_profile");
    return central_profile(folder, key_profile.empty() ? company_profile : key_profile);
}

/// How far earlier loads have come; -1 when that is not known, and all is asked for.
int stored_serial(Call& call, const Catalogue& catalogue, const std::string& root) {
    Json rows;
    try {
        int result_status = 0;
        call.db.runQuery({fmt::format(kStoredSerial, catalogue.table), root}, rows, result_status);
    } catch (const common::except::Exception&) {
        call.log.error("{}{}", catalogue.serial_failure, call.tag());
        return -1;
    }
    if (catalogue.is_goods) {
        call.log.debug("SERIAL : [{}]{}", first_object(rows), call.tag());
    }
    return _json_int_value(first_object(rows), "serial", -1);
}

/// The central database takes no empty list: none is [null].
Json pay_codes(Call& call, const Caller& caller) {
    Json codes;
    try {
        codes = query_json(call.db, {"SELECT tvon._get_supported_paycodes_list($1, $2, false)",
                                     data::Secret{call.apikey}, caller.app_name})
                    .value;
    } catch (const Refusal&) {
        call.log.error("Ошибка получения видов оплаты МП для справочника товаров{}", call.tag());
    }
    require(!codes.is_object(), 404, "Не удалось получить список видов оплаты МП для справочника товаров");
    if (codes.empty()) {
        return Json::array({nullptr});
    }
    return codes.front().is_array() ? codes.front() : codes;
}

Json central_filter(Call& call, const Catalogue& catalogue, const Caller& caller, const Json& request) {
    Json filter{{"rootpath", caller.root}};
    const int asked_serial = _json_int_value(request, "serial", -1);
    if (const int serial = asked_serial >= 0 ? asked_serial : stored_serial(call, catalogue, caller.root);
        serial >= 0) {
        filter["serial"] = serial;
    }
    if (!catalogue.is_goods) {
        set_unless_empty(filter, "id", _json_str_value(request, "groupId"));
        return filter;
    }
    filter["pays"] = pay_codes(call, caller);
    set_unless_empty(filter, "id", _json_str_value(request, "Id"));
    set_unless_empty(filter, "id_group", _json_str_value(request, "groupId"));
    if (_json_bool_value(request, "force", false)) {
        filter["force"] = 1;
    }
    if (const int max_ean = _json_int_value(request, "max_ean", -1); max_ean > 0) {
        filter["max_ean"] = max_ean;
    }
    return filter;
}

/// Stores the central rows one by one, outside any transaction: after a failure the counters say how far it came.
class Load {
public:
    Load(Call& call, const Catalogue& catalogue, bool force) : call_(call), catalogue_(catalogue), force_(force) {}

    void run(Json rows) {
        if (const auto& error = find(rows, "error"); !error.is_null()) {
            throw Refusal(kNoData, common::except::failure_status(_json_int_value(error, "code", 500)));
        }
        if (rows.is_object()) {  // A single row arrives without its list.
            rows = Json::array({std::move(rows)});
        }
        received_ = std::ssize(rows);
        for (const auto& row : rows) {
            ++read_;
            if (row.is_object()) {
                count(store(row));
            } else {
                ++ignored_;
            }
        }
    }

    [[nodiscard]] Json counters() const {
        return {{"get", received_}, {"read", read_},  {"ins", inserted_},
                {"upd", updated_},  {"err", errors_}, {"ign", ignored_}};
    }

    [[nodiscard]] Json summary() const {
        auto answer = counters();
        if (serial_ > 0) {
            answer["serial"] = serial_;
        }
        if (serial_main_ > 0) {
            answer["serial_main"] = serial_main_;
        }
        return answer;
    }

private:
    Json store(const Json& row) {
        call_.db.require_connection(call_.log);
        try {
            auto result = query_json(call_.db, {catalogue_.load_row, row, force_});
            require(result.found(), 404, "Ошибка получения результата обновления данных");
            return std::move(result.value);
        } catch (const Refusal&) {
            ++errors_;
            call_.log.debug("Stoped At Row ({}) : [ {} ]{}", read_, row, call_.tag());
            throw;
        }
    }

    void count(const Json& result) {
        const auto number = [&](const char* name) { return _json_int_value(result, name, 0); };
        serial_ = std::max(serial_, number("serial"));
        serial_main_ = std::max(serial_main_, number("serial_main"));
        inserted_ += number("ins");
        updated_ += number("upd");
        errors_ += number("err");
        if (number("err") != 0) {
            call_.log.error("Load Result : [ {} ]", result);
        }
    }

    Call& call_;
    const Catalogue& catalogue_;
    bool force_;
    std::int64_t received_ = 0;
    std::int64_t read_ = 0;
    std::int64_t inserted_ = 0;
    std::int64_t updated_ = 0;
    std::int64_t errors_ = 0;
    std::int64_t ignored_ = 0;
    int serial_ = 0;
    int serial_main_ = 0;
};

void synchronise(Call& call, const Catalogue& catalogue) {
    const auto request = call.json_body(catalogue.body);
    const auto caller = identify(call, request);
    const auto profile = authorised_profile(call, caller);
    const auto filter = central_filter(call, catalogue, caller, request);
    call.log.info("{} : [ {} ]", catalogue.filter_line, filter);
    auto rows = query_json(data::CentralConnection(profile).db(), {catalogue.central_rows, filter}).value;

    Load load(call, catalogue, _json_bool_value(request, "force", false));
    try {
        load.run(std::move(rows));
        call.reply(200, load.summary());
    } catch (const Refusal& refusal) {
        call.refuse(refusal, load.counters());
    }
}

}  // namespace

syncGoods::syncGoods(kit::PluginRoot& root) : Handler(root) {
    map("GET|POST", "", &syncGoods::default_response);
    map("POST", "/groups", &syncGoods::syncGroups);
    map("POST", "/goods", &syncGoods::syncGoodsList);
    map("POST", "/images", &syncGoods::getGoodsImage);
}

void syncGoods::default_response() {
    constexpr Route kRoute{.channel = "/sync",
                           .arrival_line = "Получен запрос синхронизации",
                           .stage = {"Ответ на запрос синхронизации"},
                           .makes_request_id = false};
    handle(kRoute, [](Call& call) { call.refuse({"Неверно указан путь запросв", 412}); });
}

void syncGoods::syncGroups() {
    handle(kGroups.route, [](Call& call) { synchronise(call, kGroups); });
}

void syncGoods::syncGoodsList() {
    handle(kGoods.route, [](Call& call) { synchronise(call, kGoods); });
}

/// Only acknowledged: a picture is fetched when the application asks for it.
void syncGoods::getGoodsImage() {
    constexpr Route kRoute{.channel = "/sync/GoodsImage",
                           .arrival_line = "Получен запрос синхронизации на получение изображения",
                           .makes_request_id = false};
    handle(kRoute, [](Call& call) { call.reply(200, {{"call", "sync::getGoodsImage()"}}); });
}

}  // namespace tvgate::plug::nvgoods

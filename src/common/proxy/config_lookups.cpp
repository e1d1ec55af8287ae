// DataControlInterface: the configuration of an API key or a company, read and checked.

#include "common/exceptions.h"
#include "common/proxy/DataControlInterface.h"
#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::data {
namespace {

using common::except::ExceptionHTTP;
using common::except::require;
using namespace common::_js;

const common::log::Channel kDbLog{"tvgate/db"};
const common::log::Channel kLog{"tvgate/config"};

constexpr auto kNotAuthorised = "Ошибка авторизации";
constexpr auto kFetchFailed = "Ошибка получения данных конфигурации";
constexpr auto kNoBlockForKey = "Отсутствуют данные для указанного ключа";

/// What tells the three look-ups by API key apart.
struct KeyLookUp {
    Reading read;
    int no_key_block;
    int incomplete_key_block;
    const char* mismatch_line_end;
};

constexpr KeyLookUp kForKey{kLenient, 401, 401, " ] "};
constexpr KeyLookUp kForStation{kStrict, 401, 407, " ]"};
constexpr KeyLookUp kForStationApi{kStrict, 404, 407, " ] "};

/// A key block found for a key: the key is one of the gateway's, hidden in every part from now on, and so are the
/// passwords of the addresses that the block gives.
Json kept_if_found(const std::string& apikey, Json block) {
    if (!block.is_null()) {
        common::secrets::keep(apikey);
        common::_js::remember_addresses(block);
    }
    return block;
}

/// The key block of a key alone: where none is found, the key matched nothing, and is the caller's word.
template <typename Fetch>
Json refused_unless_found(const std::string& apikey, Fetch fetch) {
    try {
        return fetch();
    } catch (const ExceptionHTTP& missing) {
        if (missing.response_code() == 404) {
            common::secrets::refuse(apikey);
        }
        throw;
    }
}

/// Runs a fetch; a refusal becomes its status, its text, a log line and a null value.
template <typename Fetch>
Json fetched(const char* subject, int& status, std::string& error, Fetch fetch) {
    try {
        auto value = fetch();
        status = 200;
        return value;
    } catch (const ExceptionHTTP& refusal) {
        kDbLog.error("{} : {}", subject, refusal.what());
        status = refusal.response_code();
        error = refusal.what();
        return {};
    }
}

constexpr auto kOfCompany = "Ошибка получения конфигурации Организации";
constexpr auto kOfStation = "Ошибка получения конфигурации АЗС";

/// Runs a look-up; a refusal becomes its status, its text and a log line.
template <typename LookUp>
int looked_up(std::string& error, LookUp look_up) {
    try {
        look_up();
        error.clear();
        return 200;
    } catch (const ExceptionHTTP& refusal) {
        kLog.error("{}", refusal.what());
        error = refusal.what();
        return refusal.response_code();
    }
}

int station_number(const std::string& station_id) {
    require(!station_id.empty(), 400, "Ошибка данных запроса - не указан идентификатор АЗС");
    const auto number = common::_str::whole_int(station_id);
    require(number.has_value(), 400, "Ошибка данных запроса - не верно задан идентификатор АЗС");
    return *number;
}

/// Why a key is switched off, in words; the details go to the log.
std::string why_disabled(const Json& block, const Reading& read) {
    if (!read.flag(block, "Company.Enable", true)) {
        const auto ext_id = read.text(block, "Company.ExtId", "");
        const auto name = read.text(block, "Company.Name", ext_id);
        kLog.debug("Организация Id: {} ExtId: {} ({}) - отключена", read.text(block, "CompanyId", ""), ext_id, name);
        return fmt::format("Организация {} отключена от платежной системы", name);
    }
    if (!read.flag(block, "Contract.Enable", false)) {
        const auto name = read.text(block, "Contract.Name", "");
        kLog.debug("Договор Id: {} ({}) отключен", read.text(block, "ContractId", ""), name);
        return fmt::format("Договор {} отключен от платежной системы", name);
    }
    if (!read.flag(block, "api.Enable", false)) {
        const auto name = read.text(block, "api.api", "");
        kLog.debug("Платежная система {} ({}) отключена", read.integer(block, "api.Id", -1), name);
        return fmt::format("Сервис платежной системы {} отключен", name);
    }
    kLog.debug("");
    return "";
}

void check_key_block(const Json& block, const char* api_name, const KeyLookUp& rules) {
    const auto& read = rules.read;
    const int incomplete = rules.incomplete_key_block;
    require(find(block, "api").is_object(), incomplete, "Отсутствует блок описания платежной системы");
    const auto service = read.text(block, "api.api", "");
    require(!service.empty(), incomplete, "Не удалось получить идентификатор сервиса");
    if (api_name != nullptr && service != api_name) {
        kLog.debug("Ошибка определения платежных сервисов : [ this:{} ] != [ get:{}{}", api_name, service,
                   rules.mismatch_line_end);
        throw ExceptionHTTP("Несоответствие данных платежной системы", incomplete);
    }
    require(!read.text(block, "ContractId", "").empty(), incomplete,
            "Не удалось получить даные договора на обслуживание");
    require(!read.text(block, "CompanyId", "").empty(), incomplete,
            "Не удалось получить даные организации по договору обслуживания");
    if (!read.flag(block, "Enable", false)) {
        throw ExceptionHTTP("Обслуживание платежной системы отключено : " + why_disabled(block, read), 403);
    }
}

/// Hands the configuration out as soon as it has a block for the key, then checks that block.
void take_configuration(Json rows, const std::string& apikey, Json& out, const char* api_name, const KeyLookUp& rules) {
    require(rows.is_array(), 500, kFetchFailed);
    require(!rows.empty(), rules.no_key_block, "Не найден блок данных для обрабоки");
    require(!find(rows.front(), apikey).is_null(), rules.no_key_block, kNoBlockForKey);
    out = std::move(rows.front());
    check_key_block(find(out, apikey), api_name, rules);
}

}  // namespace

Json DataControlInterface::_get_CompanyCfgCache(const std::string& key, int& status, bool by_uid) {
    std::string error;
    return fetched(kOfCompany, status, error, [&] {
        require(!key.empty(), 400, "Ошибка параметров запроса");
        auto config = call(
            {by_uid ? "SELECT get_company_opts($1) as js" : "SELECT get_company_opts(get_path_uid($1)) as js", key});
        remember_addresses(config);
        return config;
    });
}

Json DataControlInterface::_get_ApiCfgCache(const std::string& apikey, int& status) {
    std::string error;
    return fetched(kOfStation, status, error, [&] {
        require(!apikey.empty(), 400, kNotAuthorised);
        // As in the station fetch, a statement that the database refused for the key answers 400.
        return kept_if_found(apikey, refused_unless_found(apikey, [&] {
                                 return call({"SELECT get_apikey_opts($1) as js", Secret{apikey}}, 400);
                             }));
    });
}

Json DataControlInterface::_get_KeyCfgCache(const std::string& apikey, const std::string& station_id, int& status) {
    std::string error;
    return fetched(kOfStation, status, error, [&] {
        require(!apikey.empty(), 400, kNotAuthorised);
        // A station id that is no station number names none of the key's stations: the key is read alone.
        const auto number = common::_str::whole_int(station_id);
        const Value station = number ? Value(*number) : Value(nullptr);
        return kept_if_found(apikey, refused_unless_found(apikey, [&] {
                                 return call({"SELECT get_station_opts($1, $2) as js", Secret{apikey}, station}, 400);
                             }));
    });
}

Json DataControlInterface::_get_StationCfgCache(const std::string& apikey, const std::string& station_id, int& status) {
    std::string error;
    return fetched(kOfStation, status, error, [&] {
        require(!apikey.empty(), 400, kNotAuthorised);
        return kept_if_found(
            apikey, call({"SELECT get_station_opts($1, $2) as js", Secret{apikey}, station_number(station_id)}, 400));
    });
}

Json DataControlInterface::_get_StationApiCfgCache(const std::string& apikey, const std::string& station_id,
                                                   int& status, std::string& error) {
    return fetched(kOfStation, status, error, [&] {
        require(!apikey.empty(), 401, kNotAuthorised);
        return kept_if_found(
            apikey, call({"SELECT get_station_apiconf($1, $2) as js", Secret{apikey}, station_number(station_id)}));
    });
}

int DataControlInterface::getCompanyParams(const std::string& key, Json& out, bool by_uid) {
    out = Json::object();
    std::string error;
    return looked_up(error, [&] {
        require(!key.empty(), 400, "Ошибка данных запроса");
        require_connection(kLog);
        int status = 0;
        auto value = _get_CompanyCfgCache(key, status, by_uid);
        require(status == 200, 500, kFetchFailed);
        log_data(kLog, value);
        require(value.is_object() || !value.empty(), 404, "Не найден блок данных для обработки");
        auto& config = value.is_object() ? value : value.front();
        require(!by_uid || !find(config, key).is_null(), 404, kNoBlockForKey);
        out = std::move(config);
    });
}

template <typename Fetch>
int DataControlInterface::key_configuration(const std::string& apikey, Json& out, const char* api_name, Fetch fetch) {
    std::string error;
    return looked_up(error, [&] {
        require(!apikey.empty(), 401, kNotAuthorised);
        require_connection(kLog);
        int status = 0;
        auto rows = fetch(status);
        require(status == 200, status, kFetchFailed);
        log_data(kLog, rows);
        take_configuration(std::move(rows), apikey, out, api_name, kForKey);
    });
}

int DataControlInterface::getApiParams(const std::string& apikey, Json& out, const char* api_name) {
    return key_configuration(apikey, out, api_name, [&](int& status) { return _get_ApiCfgCache(apikey, status); });
}

int DataControlInterface::getKeyParams(const std::string& apikey, const std::string& station_id, Json& out,
                                       const char* api_name) {
    return key_configuration(apikey, out, api_name,
                             [&](int& status) { return _get_KeyCfgCache(apikey, station_id, status); });
}

int DataControlInterface::getStationParams(const std::string& apikey, const std::string& station_id, Json& out,
                                           const char* api_name) {
    std::string error;
    return looked_up(error, [&] {
        require(!apikey.empty(), 401, kNotAuthorised);
        require_connection(kLog);
        int status = 0;
        auto rows = _get_StationCfgCache(apikey, station_id, status);
        require(status != 404, 404, "Данные не найдены");
        require(status == 200, 500, kFetchFailed);
        log_data(kLog, rows);
        take_configuration(std::move(rows), apikey, out, api_name, kForStation);
    });
}

int DataControlInterface::getStationApiConfig(const std::string& apikey, const std::string& station_id, Json& out,
                                              std::string& error, const char* api_name) {
    return looked_up(error, [&] {
        require(!apikey.empty(), 401, kNotAuthorised);
        require_connection(kLog);
        int status = 0;
        auto rows = _get_StationApiCfgCache(apikey, station_id, status, error);
        require(status == 200, 500, kFetchFailed);
        log_data(kLog, rows);
        take_configuration(std::move(rows), apikey, out, api_name, kForStationApi);
    });
}

}  // namespace tvgate::data

#include "common/proxy/connection_profile.h"

#include "common/ftools.h"
#include "common/json.h"
#include "common/secrets.h"
#include "common/text.h"

namespace tvgate::data {

using common::db::PGConnection_Params;
using namespace common::_js;

std::string profiles_folder(std::string_view setting) {
    common::except::require(!setting.empty(), 400, "Не задан путь для профилей доступа к БД");
    return common::_str::without_trailing_slashes(setting);
}

std::variant<PGConnection_Params, ProfileFault> load_profile(const std::string& path, const ProfileDefaults& defaults) {
    const auto text = common::ftools::read_file(path);
    if (!text) {
        return common::ftools::FileExists(path) ? ProfileFault::Unreadable : ProfileFault::Missing;
    }
    const auto profile = parse(*text);
    if (!profile) {
        return ProfileFault::NotJson;
    }
    PGConnection_Params params{.dbuser = _json_str_value(*profile, "dbuser"),
                               .dbpass = _json_str_value(*profile, "dbpass"),
                               .dbname = _json_str_value(*profile, "dbname"),
                               .dbhost = _json_str_value(*profile, "dbhost", "localhost"),
                               .dbport = _json_int_value(*profile, "dbport", PGConnection_Params::kDefaultPort),
                               .conn_timeout = _json_int_value(*profile, "db_conn_timeout", defaults.conn_timeout),
                               .query_timeout = _json_int_value(*profile, "db_query_timeout", defaults.query_timeout),
                               .pool_size = defaults.pool_size};
    common::secrets::keep(params.dbpass);
    if (params.dbname.empty()) {
        return ProfileFault::NoDatabaseName;
    }
    if (params.dbuser.empty()) {
        return ProfileFault::NoUser;
    }
    return params;
}

common::except::ExceptionHTTP profile_refusal(ProfileFault fault, const std::string& path) {
    switch (fault) {
        case ProfileFault::Missing:
            return {fmt::format("Невозможно открыть профиль подключения (файл не найден '{}')", path), 404};
        case ProfileFault::Unreadable:
            return {"Нет доступа к профилю подключения", 400};
        case ProfileFault::NoDatabaseName:
            return {"Ошибка профиля подключения (не задано имя БД)", 400};
        case ProfileFault::NoUser:
            return {"Ошибка профиля подключения (пользователь БД не определен)", 400};
        case ProfileFault::NotJson:
            break;
    }
    return {"Ошибка в формате файла профиля подключения", 500};
}

PGConnection_Params read_profile(const std::string& path, const ProfileDefaults& defaults) {
    auto loaded = load_profile(path, defaults);
    if (const auto* fault = std::get_if<ProfileFault>(&loaded)) {
        throw profile_refusal(*fault, path);
    }
    return std::get<PGConnection_Params>(std::move(loaded));
}

}  // namespace tvgate::data

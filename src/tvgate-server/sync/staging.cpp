#include "tvgate-server/sync/staging.h"

#include "common/exceptions.h"
#include "common/proxy/Result.h"

namespace tvgate::importing {
namespace {

using common::Json;
using common::except::ExceptionHTTP;

const common::log::Channel kLog{"tvgate/sync/db"};

constexpr auto kClear = R"(
    WITH d AS (DELETE FROM {} WHERE rootpath = $1 AND syncdate <= $2 RETURNING rootpath)
    SELECT count(*) AS deleted FROM d)";

int clearing_failed(const std::string& text, int status) {
    kLog.error("{} [HTTP/{}]", text, status);
    return status;
}

}  // namespace

void require_database(const data::DataControlInterface& db, const common::log::Channel& log) {
    if (db.status() == 0) {
        log.alert("Отсутстствует соединение с БД");
        throw ExceptionHTTP("Ошибка подключения к БД", 500);
    }
}

int _clear_temp_data(data::DataControlInterface& db, const Import& kind, const std::string& root,
                     const std::string& sync_date) {
    kLog.info("Шаг 1: Очистка временной таблицы");
    try {
        require_database(db, kLog);
        Json rows;
        int result_status = 0;
        const int count = db.runQuery({fmt::format(kClear, kind.staging_table), root, sync_date}, rows, result_status);
        common::except::require(count > 0, 404, "Отсутствуют данные по очистке временных таблиц");
        kLog.info("Выполнена очистка временных таблиц. (удалено {} записей)",
                  common::_js::_json_str_value(rows.front(), "deleted", "?"));
        return 200;
    } catch (const ExceptionHTTP& refusal) {
        return clearing_failed(refusal.what(), refusal.response_code());
    } catch (const common::except::Exception& failure) {
        return clearing_failed(failure.what(), 500);
    }
}

int _load_temp_data(data::DataControlInterface& db, const Import& kind, const Json& rows,
                    const common::log::Channel& log) {
    // The pool may have only this one connection: nothing here may ask `db` for another.
    const common::db::PGLease connection(*db.db_pool);
    int stored = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto& row = rows[index];
        if (!row.is_object()) {
            continue;
        }
        const auto results = data::execute(connection, {kind.staging_insert, row});
        if (results.back().status() == PGRES_COMMAND_OK) {
            ++stored;
        } else {
            log.error("Ошибка добавление записи : Строка {}:{}", index, results.back().error());
            log.debug("Данные записи {}: ( {} )", index, row);
        }
    }
    return stored;
}

}  // namespace tvgate::importing

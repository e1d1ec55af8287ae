// The life cycle and the query primitives. The look-ups and the orders have files of their own.

#include "common/proxy/DataControlInterface.h"

#include "common/exceptions.h"
#include "common/proxy/Result.h"
#include "common/proxy/database_json.h"
#include "common/text.h"

namespace tvgate::data {
namespace {

using common::except::Exception;
using common::except::ExceptionHTTP;

const common::log::Channel kLog{"tvgate/db"};

constexpr auto kNoConnection = "Отсутствует подключение к БД";
constexpr auto kReadFailed = "Ошибка получения данных : ";

constexpr auto kPluginList = R"(
    SELECT json_agg(json_build_object(
               'api', p.api, 'plugin', p.plugin, 'path', p.path,
               'enabled', p.enabled::boolean, 'description', p.descr)) as pl
      from _plugins p)";

void throw_if_failed(const Result& result, const char* prefix = kReadFailed) {
    if (result.failed()) {
        throw Exception(prefix + result.error());
    }
}

void throw_if_unsent(const Result& result) {
    if (!result.was_sent()) {
        throw Exception("Ошибка отправки запроса в БД : " + result.error());
    }
}

/// The first column of every row in which it is JSON.
Json json_rows(const Result& result) {
    auto values = Json::array();
    for (int row = 0; row < result.rows(); ++row) {
        if (auto value = parse_database_json(result.cell(row, 0))) {
            values.push_back(std::move(*value));
        }
    }
    return values;
}

/// What `runQueryJson` makes of the results of its statement.
int json_of(const std::vector<Result>& results, Json& out) {
    const auto& result = results.back();
    throw_if_failed(result);
    if (result.status() != PGRES_TUPLES_OK) {
        return 0;
    }
    auto values = json_rows(result);
    const auto count = static_cast<int>(values.size());
    auto& candidate = result.rows() == 1 && count == 1 ? values.front() : values;
    if (candidate.is_structured()) {
        out = std::move(candidate);
    }
    return count;
}

Json text_row(const Result& result, int row) {
    Json cells;
    for (int column = 0; column < result.columns(); ++column) {
        common::_js::set_unless_empty(cells, result.column_name(column), result.cell(row, column));
    }
    return cells;
}

}  // namespace

void DataControlInterface::db_init(const common::db::PGConnection_Params& params) {
    kLog.info("Инициализация подключения к БД : ");
    db_pool = std::make_shared<common::db::PGBackend>(params);
    if (_test_conn()) {
        conn_status = 1;
        kLog.info("Проверка соединения с БД и подключение - УСПЕШНО");
        kLog.info("Настроен пул на {} одновременных соединений", db_pool->pool_size());
    }
}

void DataControlInterface::db_finish() {
    db_pool.reset();
    conn_status = 0;
}

void DataControlInterface::db_reconnect(const common::db::PGConnection_Params& params) {
    db_finish();
    db_init(params);
}

void DataControlInterface::require_connection(const common::log::Channel& log) const {
    if (status() == 0) {
        log.alert("{}", kNoConnection);
        throw ExceptionHTTP(kNoConnection, 500);
    }
}

bool DataControlInterface::_test_conn() {
    int result_status = 0;
    const auto results = run_unlogged("SELECT 1", result_status);
    if (results.back().failed()) {
        kLog.error("Ошибка выполнения запроса к БД : {}", results.back().error());
    }
    return results.back().cell(0, 0) == "1";
}

std::vector<Result> DataControlInterface::run(const Query& query, int& result_status) {
    if ((debug_level & kLogQueries) != 0) {
        kLog.debug("Выполнение запроса к БД : {}", query.for_log());
    }
    return run_unlogged(query, result_status);
}

std::vector<Result> DataControlInterface::run_unlogged(const Query& query, int& result_status) {
    std::vector<Result> results;
    try {
        if (!db_pool) {
            throw Exception(kNoConnection);
        }
        results = execute(common::db::PGLease(*db_pool), query);
    } catch (const Exception& unreachable) {
        results.emplace_back(unreachable.what()).note_lost_database();
    }
    result_status = results.back().status();
    return results;
}

int DataControlInterface::runInsQuery(const Query& query, int& result_status) {
    const auto results = run(query, result_status);
    if (result_status != PGRES_COMMAND_OK) {
        kLog.error("Ошибка добавление записи : {}", results.back().error());
        return 0;
    }
    return 1;
}

int DataControlInterface::runQuery(const Query& query, Json& out, int& result_status) {
    auto rows = Json::array();
    for (const auto& result : run(query, result_status)) {
        throw_if_unsent(result);
        throw_if_failed(result);
        for (int row = 0; row < result.rows(); ++row) {
            rows.push_back(text_row(result, row));
        }
    }
    out = std::move(rows);
    return static_cast<int>(out.size());
}

int DataControlInterface::runQueryJson(const Query& query, Json& out, int& result_status) {
    return json_of(run(query, result_status), out);
}

int DataControlInterface::runSendQueryJson(const Query& query, Json& out, int& result_status) {
    const auto results = run(query, result_status);
    if (!results.back().was_sent()) {
        kLog.debug("runQueryJson2 : here 2 : PQsendQuery Error");
    }
    throw_if_unsent(results.back());
    throw_if_failed(results.back());

    int count = 0;
    Json last_rows;
    for (const auto& result : results) {
        if (result.rows() > 0) {
            last_rows = json_rows(result);
            count += static_cast<int>(last_rows.size());
        }
    }
    if (!last_rows.is_null()) {
        out = std::move(count == 1 && last_rows.size() == 1 ? last_rows.front() : last_rows);
    }
    return count;
}

int DataControlInterface::getImageB64Data(const Query& query, std::string& bytes, long& length, int& result_status) {
    const auto results = run(query, result_status);
    const auto& result = results.back();
    if (result.failed()) {
        length = -2;
    }
    throw_if_failed(result);
    if (result_status != PGRES_TUPLES_OK) {
        return -1;
    }
    bytes = result.cell(0, 0);
    length = std::ssize(bytes);
    return result.is_null(0, 0) ? 0 : 1;
}

std::vector<unsigned char> DataControlInterface::getImageData(const Query& query, int& result_status) {
    const auto results = run(query, result_status);
    if (result_status != PGRES_TUPLES_OK) {
        kLog.error("{}{}", kReadFailed, results.back().error());
        return {};
    }
    const std::string escaped(results.back().cell(0, 0));
    std::size_t length = 0;
    const common::ptr::Owner<unsigned char, PQfreemem> bytes(
        PQunescapeBytea(reinterpret_cast<const unsigned char*>(escaped.c_str()), &length));
    return {bytes.get(), bytes.get() + (bytes ? length : 0)};
}

int DataControlInterface::get_plug_list(Json& out, int& result_status) {
    const auto results = run_unlogged(kPluginList, result_status);
    const auto& result = results.back();
    throw_if_unsent(result);
    throw_if_failed(result, "Ошибка получения списка плагинов : ");
    if (auto list = parse_database_json(result.cell(0, 0))) {
        out = std::move(*list);
    }
    return result.rows();
}

Json DataControlInterface::call(Query query, int failure_status) {
    require_connection(kLog);
    Json value;
    int result_status = 0;
    int count = 0;
    int status = failure_status;
    try {
        const auto results = run(query, result_status);
        // The server has the values, and a large one need not wait for its answer to be read.
        query.values.clear();
        if (!results.back().refused_for_its_values()) {
            status = 500;  // No fault of the request's: whoever sent it may try again.
        }
        count = json_of(results, value);
    } catch (const Exception& failure) {
        throw ExceptionHTTP(failure.what(), status);
    }
    common::except::require(count > 0 && !value.is_null(), 404, "Данные не найдены");
    return value;
}

void DataControlInterface::log_data(const common::log::Channel& log, const Json& data) const {
    if (logs_data()) {
        log.debug(" DATA : {}", data);
    }
}

}  // namespace tvgate::data

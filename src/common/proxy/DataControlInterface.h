#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/PGBackend.h"
#include "common/json.h"
#include "common/log.h"
#include "common/proxy/Query.h"

struct pg_result;

namespace tvgate::data {

using common::Json;

class Result;

/// The only way to a PostgreSQL database: SQL in, JSON out, and the gateway database's stored functions by name.
/// Nothing is cached and nothing is retried.
class DataControlInterface {
public:
    enum DebugFlag : int { kLogQueries = 1, kLogData = 2 };

    // Life cycle

    /// Makes the pool and tests it. Throws `common::except::Exception` when a connection does not open.
    void db_init(const common::db::PGConnection_Params& params);
    void db_finish();
    void db_reconnect(const common::db::PGConnection_Params& params);
    /// 1 once the test of `db_init` has passed, else 0.
    [[nodiscard]] int status() const { return conn_status; }
    void set_debug_level(int flags) { debug_level = flags; }
    /// Refuses with 500, and raises an alert on `log`, while there is no database.
    void require_connection(const common::log::Channel& log) const;

    // Queries. `result_status` receives libpq's status of the last result. A failed query throws
    // `common::except::Exception`, except where noted.

    /// 1 when a command without rows completed, else 0. Logs a failure and does not throw.
    int runInsQuery(const Query& query, int& result_status);
    /// The rows of all statements as objects of texts, without their empty cells. Returns their number.
    int runQuery(const Query& query, Json& out, int& result_status);
    /// The first column as JSON: the value itself for one row, an array for more, an empty array for none or NULL.
    /// A single scalar leaves `out` alone. Returns the number of rows that held JSON.
    int runQueryJson(const Query& query, Json& out, int& result_status);
    /// As `runQueryJson`, but counts over all statements, hands out a scalar too, and leaves `out` alone without rows.
    int runSendQueryJson(const Query& query, Json& out, int& result_status);
    /// The first cell's text. Returns 1, 0 for no data, or -1 for a statement without a row set.
    int getImageB64Data(const Query& query, std::string& bytes, long& length, int& result_status);
    /// The first cell, a `bytea`. Logs a failure and does not throw.
    std::vector<unsigned char> getImageData(const Query& query, int& result_status);
    /// The table `_plugins` as an array; `out` stays as it is when the table is empty.
    int get_plug_list(Json& out, int& result_status);

    // Reserved: these do nothing.

    static int get_config(int& /*status*/) { return 0; }
    static int get_plug_conf(int& /*status*/) { return 0; }
    static int get_payment_map(int& /*status*/) { return 0; }
    static int get_product_map(int& /*status*/) { return 0; }
    static std::string _get_fvalue(const pg_result* /*result*/, const std::string& /*field*/, int /*row*/) {
        return "";
    }

    // Configuration look-ups. From here on an operation returns an HTTP status, logs its failure and does not throw.
    // An API configuration is an object with one member, the key block, which is named by the API key.
    // `api_name`, unless null, is the service that the key must belong to.

    int getCompanyParams(const std::string& key, Json& out, bool by_uid);
    int getApiParams(const std::string& apikey, Json& out, const char* api_name);
    /// As `getApiParams`, but the key block holds no station but the one numbered `station_id`, and that one only
    /// when it is the key's. Without a station number the key is read alone. For a request about one order or one
    /// station, whose cost must not grow with the key's network.
    int getKeyParams(const std::string& apikey, const std::string& station_id, Json& out, const char* api_name);
    int getStationParams(const std::string& apikey, const std::string& station_id, Json& out, const char* api_name);
    int getStationApiConfig(const std::string& apikey, const std::string& station_id, Json& out, std::string& error,
                            const char* api_name);

    Json _get_CompanyCfgCache(const std::string& key, int& status, bool by_uid);
    Json _get_ApiCfgCache(const std::string& apikey, int& status);
    Json _get_KeyCfgCache(const std::string& apikey, const std::string& station_id, int& status);
    Json _get_StationCfgCache(const std::string& apikey, const std::string& station_id, int& status);
    Json _get_StationApiCfgCache(const std::string& apikey, const std::string& station_id, int& status,
                                 std::string& error);

    /// Decides from an API configuration whether a request may go to a station, and writes the routing record:
    /// "url", the keys, the send settings, "StationUUID", "ContractUUID", "StationId" and "apikey".
    static void _check_StationRequest(const std::string& apikey, const std::string& station_id, const Json& config,
                                      Json& out, int& status, std::string& error);

    // Orders. A stored function refuses with an object that holds "err" and "errmsg": it is handed out in `out`, with
    // status 400 (from `runOrderCreate`: with its "_code"). A `supplement` is taken as its text, so that a caller who
    // is done with a large one lets its tree go before the database answers; the text is moved into the call.

    int getOrderData(const std::string& id, Json& out);
    /// By "id", or by the partner's "orderid" with "contract_uid" or "apikey".
    int getOrderApiData(const Json& request, Json& out);
    int runOrderCreate(const Json& order, Value supplement, Json& out);
    int runOrderUpdate(const Json& order, Value supplement, Json& out);
    int runOrderCanceled(const Json& order, Value supplement, Json& out);
    int runOrderCompleted(const Json& order, Value supplement, Json& out);
    int runOrderExpire(const Json& order, Value supplement, Json& out);
    /// Hands out whatever object `order_auth` gives, a refusal too, with 200.
    int runOrderAuth(const Json& request, Json& out);

    Json _get_OrderData(const std::string& id, int& status);
    Json _get_OrderApiData(const Json& request, int& status);
    Json _proc_OrderCreate(const Json& order, Value supplement, int& status);
    Json _proc_OrderUpdateData(const Json& order, Value supplement, int& status);
    Json _proc_OrderFinalize(const Json& order, Value supplement, int& status);
    Json _get_OrderAuth(const std::string& id, int& status);
    Json _del_OrderAuth(const std::string& id, int& status);

    // What stations push.

    int run_station_prices_update(const Json& prices, Json& out);
    int run_station_config_update(const Json& config, Json& out);

    /// Empty without a connection. Public for work that needs one connection over several statements.
    std::shared_ptr<common::db::PGBackend> db_pool;

private:
    bool _test_conn();
    std::vector<Result> run(const Query& query, int& result_status);
    std::vector<Result> run_unlogged(const Query& query, int& result_status);
    /// A stored function's array or object. Refuses with 404 when it gave none, with `failure_status` when the database
    /// refused it for its values, and with 500 for any other failure.
    Json call(Query query, int failure_status = 500);
    int store_push(const common::log::Channel& log, const char* missing_text, const char* sql, const Json& data,
                   Json& out);
    [[nodiscard]] bool logs_data() const { return (debug_level & kLogData) != 0; }
    void log_data(const common::log::Channel& log, const Json& data) const;
    /// A key block that `fetch(status)` gives, checked by the rules of a key's look-up.
    template <typename Fetch>
    int key_configuration(const std::string& apikey, Json& out, const char* api_name, Fetch fetch);

    int conn_status = 0;
    int debug_level = 0;
};

/// Whether a stored function's result is a refusal: an object whose "err" is there and not null.
bool is_error_object(const Json& result);

}  // namespace tvgate::data

// A plug-in that lets the system tests reach the web layer, the data layer and the forwarder inside the real server.

#include <map>
#include <stdexcept>

#include "kit/SubApplication.h"

namespace {

using common::Json;
using namespace common::_js;
using namespace tvgate::plug::kit;
using tvgate::data::DataControlInterface;
using tvgate::data::Query;

Query query_from(const Json& arguments) {
    Query query(strict_str(arguments, "sql"));
    for (const auto& value : find(arguments, "values")) {
        if (value.is_number_integer()) {
            query.values.emplace_back(value.get<int>());
        } else if (value.is_string()) {
            query.values.emplace_back(value.get<std::string>());
        } else if (value.contains("secret")) {
            query.values.emplace_back(tvgate::data::Secret{strict_str(value, "secret")});
        } else {
            query.values.emplace_back(value);
        }
    }
    return query;
}

/// Calls one operation by its name, and reports its result and what it left in its out-parameters.
Json operate(PluginRoot& plugin, const std::string& name, const Json& arguments) {
    auto& db = plugin.db();
    const auto text = [&](const char* member) { return strict_str(arguments, member); };
    const auto json = [&](const char* member) -> const Json& { return find(arguments, member); };
    const auto api = text("api");
    const char* api_name = api.empty() ? nullptr : api.c_str();
    const auto query = query_from(arguments);
    Json out = "untouched";
    std::string message;
    int status = 0;
    long length = 0;

    const std::map<std::string, std::function<Json()>> operations{
        {"runInsQuery", [&] { return db.runInsQuery(query, status); }},
        {"runQuery", [&] { return db.runQuery(query, out, status); }},
        {"runQueryJson", [&] { return db.runQueryJson(query, out, status); }},
        {"runSendQueryJson", [&] { return db.runSendQueryJson(query, out, status); }},
        {"getImageB64Data", [&] { return db.getImageB64Data(query, message, length, status); }},
        {"getImageData", [&] { return db.getImageData(query, status); }},
        {"getCompanyParams", [&] { return db.getCompanyParams(text("key"), out, json("by_uid") == true); }},
        {"getApiParams", [&] { return db.getApiParams(text("key"), out, api_name); }},
        {"getKeyParams", [&] { return db.getKeyParams(text("key"), text("station"), out, api_name); }},
        {"getStationParams", [&] { return db.getStationParams(text("key"), text("station"), out, api_name); }},
        {"getStationApiConfig",
         [&] { return db.getStationApiConfig(text("key"), text("station"), out, message, api_name); }},
        {"getOrderData", [&] { return db.getOrderData(text("id"), out); }},
        {"getOrderApiData", [&] { return db.getOrderApiData(json("order"), out); }},
        {"runOrderCreate", [&] { return db.runOrderCreate(json("order"), json("supplement"), out); }},
        {"runOrderUpdate", [&] { return db.runOrderUpdate(json("order"), json("supplement"), out); }},
        {"runOrderAuth", [&] { return db.runOrderAuth(json("order"), out); }},
        {"_proc_OrderFinalize", [&] { return db._proc_OrderFinalize(json("order"), json("supplement"), status); }},
        {"_del_OrderAuth", [&] { return db._del_OrderAuth(text("id"), status); }},
        {"run_station_prices_update", [&] { return db.run_station_prices_update(json("data"), out); }},
        {"run_station_config_update", [&] { return db.run_station_config_update(json("data"), out); }},
        {"send_request",
         [&] { return plugin.forwarder().send_request(text("url"), arguments, text("args"), json("data"), message); }},
        {"post_json", [&] { return plugin.forwarder().post_json(arguments, message); }},
        {"post_simple", [&] { return plugin.forwarder().post_simple(arguments, message); }},
    };
    try {
        const auto result = operations.at(name)();
        return {{"result", result}, {"out", out}, {"status", status}, {"text", message}};
    } catch (const common::except::Exception& failure) {
        return {{"thrown", failure.what()}, {"out", out}};
    }
}

class tools : public SubApplication {
public:
    explicit tools(PluginRoot& root) : SubApplication(root) {
        map("POST", web::pattern{"/call/(\\w+)"}, &tools::call_operation);
        map("GET|POST", web::pattern{"/echo/([^/]*)/(.*)"}, &tools::echo);
        map("GET", web::pattern{"/throw/(\\w+)"}, &tools::raise);
        map("POST", "/afterwards", &tools::work_after_answer);
        map("GET", "/large", &tools::large_answer);
    }

private:
    void call_operation(const std::string& name) { context().answer_json(200, operate(plugin(), name, body())); }

    void echo(const std::string& first, const std::string& rest) {
        const auto& request = context().request();
        context().answer_json(200, {{"captures", Json::array({first, rest})},
                                    {"query", Json(request.query())},
                                    {"field", request.post("field")},
                                    {"header", request.header("X-PROBE")},
                                    {"length", request.body().size()}});
    }

    void raise(const std::string& kind) {
        if (kind == "answered") {
            context().answer(201);
        }
        if (kind == "own") {
            throw common::except::Exception("own failure");
        }
        if (kind == "integer") {
            throw 42;
        }
        throw std::runtime_error("standard failure");
    }

    void work_after_answer() {
        context().answer(202);
        operate(plugin(), "runQuery", body());
    }

    void large_answer() { context().answer(200, std::string(std::size_t{16} << 20U, 'x')); }

    [[nodiscard]] Json body() const { return from_raw_post_data(context().request().body()).json; }
};

struct Probe : PluginRoot {
    explicit Probe(const tvgate::plug::Host& host) : PluginRoot(host, {"PROBE", "Проба <1>", "0.1", {2, 7}}) {
        mount("/again", attach<tools>("/tools", *this));
    }
};

}  // namespace

TVGATE_PLUGIN(Probe)

#include "tvgate-server/status.h"

#include "common/dates.h"
#include "common/text.h"

namespace tvgate {
namespace {

using common::Json;
using common::_str::html_escaped;
using namespace common::_js;

constexpr auto kPage = R"(<!DOCTYPE html>
<html>
<head>
<meta charset="UTF-8">
<style>
.ok {{ color:green; }}
.err {{ color:red; }}
span {{ padding: 0em 2em 0em 2em; }}
span.inf {{ color:blue;font-weight:bold; }}
</style>
</head>
<body>
<div>
<table>
<tr><td><span class="inf">Server Up Time</span></td><td><span class="inf">{uptime}</span></td></tr>
<tr><td><span>Соединение с БД </span></td><td>{database}</td></tr>
<tr><td><span>загрузка внешних плагинов</span></td><td>{plugins}</td></tr>
</table>
{plugin_table}</div>
</body>
</html>
)";

constexpr auto kPluginTable = R"(<table style="border: 1px solid grey;">
<tr><th>плагин</th><th>версия</th><th>загружен</th><th>вкл.</th></tr>
{}</table>
)";

std::string mark(const Json& document, const char* flag, const char* yes = "OK", const char* no = "ERROR") {
    const bool set = strict_bool(document, flag, false);
    return fmt::format(R"(<span class="{}">{}</span>)", set ? "ok" : "err", set ? yes : no);
}

std::string plugin_table(const Json& document) {
    if (!strict_bool(document, "plugins.loaded", false)) {
        return "";
    }
    std::string rows;
    for (const auto& plugin : find(document, "plugins.list")) {
        rows += fmt::format("<tr><td><span>{}</span></td><td><span>{}</span></td><td>{}</td><td>{}</td></tr>\n",
                            html_escaped(strict_str(plugin, "description", strict_str(plugin, "api"))),
                            html_escaped(strict_str(plugin, "ver", "-")), mark(plugin, "loaded"),
                            mark(plugin, "enabled", "ON", "OFF"));
    }
    return fmt::format(kPluginTable, rows);
}

std::string page(const Json& document) {
    return fmt::format(
        kPage, fmt::arg("uptime", strict_str(document, "uptime")), fmt::arg("database", mark(document, "database")),
        fmt::arg("plugins", mark(document, "plugins.loaded")), fmt::arg("plugin_table", plugin_table(document)));
}

}  // namespace

status::status(tvgate_server& server) : master(server) {
    map(web::any_method, "", &status::srv_status);
}

void status::srv_status() {
    const long uptime = server().uptime();
    auto document = server().stat();
    document["uptime"] = common::_str::formatLongTime(&uptime);
    if (context().request().get("__format") == "json") {
        context().answer_json(200, document);
    } else {
        context().answer(200, page(document));
    }
}

}  // namespace tvgate

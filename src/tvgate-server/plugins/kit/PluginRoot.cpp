#include "kit/PluginRoot.h"

#include "common/secrets.h"
#include "common/text.h"
#include "web/service.h"

namespace tvgate::plug::kit {
namespace {

constexpr auto kPage = R"(<html>
<body>
<div>
<p> Плагин : {} Версия : {}.{}</p>
<p> Описание : {}</p>
{}</div>
</body>
</html>
)";

}  // namespace

PluginRoot::PluginRoot(const Host& host, const Identity& identity)
    : PluginApi(host.server, host.db, host.forwarder, host.jobber, host.service, host.settings), identity_(identity) {
    map(web::any_method, "", &PluginRoot::api_call);
}

std::string PluginRoot::getLogId(std::string_view sub_path) const {
    const bool needs_slash = !sub_path.empty() && !sub_path.starts_with('/');
    return fmt::format("{}/{}{}{}", server_.get_appName(), apiName(), needs_slash ? "/" : "", sub_path);
}

common::log::Channel PluginRoot::channel(std::string_view sub_path) const {
    return common::log::Channel(getLogId(sub_path));
}

std::string PluginRoot::root(const std::string& name) const {
    return "/" + (name.empty() ? common::_js::_json_str_value(service().settings(), "tvon.root", "/tvon") : name);
}

bool PluginRoot::is_node_key(std::string_view key) const {
    return common::secrets::node_key_matches(key, server_.get_nodeKey());
}

void PluginRoot::default_response() {
    using common::_str::html_escaped;
    const auto protocol = fmt::format("<p> Версия протокола : {}</p>\n", html_escaped(apiProtocolVer()));
    context().answer(200, fmt::format(kPage, html_escaped(apiName()), apiVersion().major, apiVersion().minor,
                                      html_escaped(apiDescr()), identity_.page_names_protocol ? protocol : ""));
}

}  // namespace tvgate::plug::kit

#include "tvgate-server/PluginLoader.h"

#include "common/exceptions.h"
#include "common/ftools.h"
#include "tvgate-server/PluginFactory.h"

namespace tvgate::plug {

struct PluginLoader::PluginLoaderImpl {
    std::vector<std::unique_ptr<DynamicLoader>> loaders;
    /// After the loaders, so that it is destroyed before them.
    std::vector<std::unique_ptr<PluginApi, PluginDeleter>> plugins;
};

PluginLoader::PluginLoader() : impl_(std::make_unique<PluginLoaderImpl>()) {}

PluginLoader::~PluginLoader() = default;

void PluginLoader::loadPlugins(const std::string& path, tvgate_server& server, data::DataControlInterface& db,
                               forwarder::DataForwarder& forwarder, jobs::DataJobber& jobber, web::service& service,
                               common::Json& settings) {
    if (!common::ftools::FileExists(path)) {
        throw common::except::Exception("Библиотека " + path + " не найдена");
    }
    auto& loader = *impl_->loaders.emplace_back(PluginFactory::Instance().createDynamicLoader());
    std::unique_ptr<PluginApi, PluginDeleter> plugin(
        loader.allocatePlugin(path, server, db, forwarder, jobber, service, settings), PluginDeleter(loader));
    if (!plugin) {
        throw common::except::Exception("Ошибка загрузки плагина " + path);
    }
    impl_->plugins.push_back(std::move(plugin));
}

PluginApi* PluginLoader::lastLoaded() const {
    return impl_->plugins.empty() ? nullptr : impl_->plugins.back().get();
}

std::vector<PluginApi*> PluginLoader::getPlugins() const {
    std::vector<PluginApi*> plugins;
    plugins.reserve(impl_->plugins.size());
    for (const auto& plugin : impl_->plugins) {
        plugins.push_back(plugin.get());
    }
    return plugins;
}

}  // namespace tvgate::plug

#include "tvgate-server/DynamicLoader.h"

#include <dlfcn.h>

#include "common/exceptions.h"
#include "common/log.h"

namespace tvgate::plug {
namespace {

const common::log::Channel kLoadLog{"plugin/load"};
const common::log::Channel kUnloadLog{"plugin/unload"};

template <typename Function>
Function* entry_point(void* library, const std::string& name) {
    return reinterpret_cast<Function*>(dlsym(library, name.c_str()));
}

}  // namespace

DynamicLoader::~DynamicLoader() {
    if (library_ != nullptr) {
        dlclose(library_);
    }
}

PluginApi* DynamicLoader::allocatePlugin(const std::string& path, tvgate_server& server, data::DataControlInterface& db,
                                         forwarder::DataForwarder& forwarder, jobs::DataJobber& jobber,
                                         web::service& service, common::Json& settings) {
    kLoadLog.debug("Загрузка библитотеки {}", path);
    library_ = dlopen(path.c_str(), RTLD_LAZY);
    if (library_ == nullptr) {
        kLoadLog.error("Ошибка вызова dlopen {} : {}", path, dlerror());
        return nullptr;
    }
    auto* allocate = entry_point<decltype(AllocPlugin)>(library_, GetPluginAllocationName());
    if (allocate == nullptr) {
        kLoadLog.error("Ошибка определения функции загрузки плагина ({})", path);
        return nullptr;
    }
    try {
        return allocate(server, db, forwarder, jobber, service, settings);
    } catch (...) {
        kLoadLog.error("Исключение при создании плагина ({}) : {}", path, common::except::current_text());
        return nullptr;
    }
}

void DynamicLoader::deallocatePlugin(PluginApi* plugin) {
    kUnloadLog.debug("Выгрузка библитотек");
    if (library_ == nullptr) {
        kUnloadLog.error("Попытка выгрузки не загруженной библиотеки");
    } else if (auto* deallocate = entry_point<decltype(DeallocPlugin)>(library_, GetPluginDeallocationName())) {
        deallocate(plugin);
    } else {
        kUnloadLog.error("Не найдена функция высвобождения плагина");
    }
}

}  // namespace tvgate::plug

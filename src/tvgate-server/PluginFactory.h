#pragma once

#include <memory>

#include "common/ptr.h"
#include "tvgate-server/DynamicLoader.h"

namespace tvgate::plug {

/// Makes the loader that fits this platform.
class PluginFactory {
public:
    virtual ~PluginFactory() = default;

    static PluginFactory& Instance() {
        static PluginFactory factory;
        return factory;
    }

    virtual std::unique_ptr<DynamicLoader> createDynamicLoader() { return common::ptr::make_unique<DynamicLoader>(); }
};

}  // namespace tvgate::plug

// A plug-in that fails while it is made, with an exception of a type that the server cannot know.

#include "kit/PluginRoot.h"

namespace {

struct Faulty : tvgate::plug::kit::PluginRoot {
    explicit Faulty(const tvgate::plug::Host& host) : PluginRoot(host, {"FAULTY", "", ""}) { throw 42; }
};

}  // namespace

TVGATE_PLUGIN(Faulty)

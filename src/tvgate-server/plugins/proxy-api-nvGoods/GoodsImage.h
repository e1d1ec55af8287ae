#pragma once

#include "Call.h"

namespace tvgate::plug::nvgoods {

/// "/getGoodsImage": an article's picture as Base64 text. The gateway database keeps a copy of the central one.
class GoodsImage : public Handler {
public:
    explicit GoodsImage(kit::PluginRoot& root) : Handler(root) { map("GET", "", &GoodsImage::get_GoodsImage); }

private:
    void get_GoodsImage();
};

}  // namespace tvgate::plug::nvgoods

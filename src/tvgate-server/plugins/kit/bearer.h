#pragma once

#include <string>

#include "web/request.h"

namespace tvgate::plug::kit {

/// The Authorization header without its leading "Bearer"; a header without that word is taken whole. Empty when there
/// is no token. From here on the log hides it.
std::string bearer_token(const web::request& request);

}  // namespace tvgate::plug::kit

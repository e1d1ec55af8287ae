#include "kit/bearer.h"

namespace tvgate::plug::kit {

std::string bearer_token(const web::request& request) {
    return request.bearer_token();  // Hidden whole from the request's start; wholly once it matched a stored token.
}

}  // namespace tvgate::plug::kit

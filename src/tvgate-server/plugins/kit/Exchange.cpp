#include "kit/Exchange.h"

namespace tvgate::plug::kit {

Body from_raw_post_data(std::string_view raw) {
    Body body;
    if (raw.empty()) {
        body.error = Body::kEmpty;
    } else if (auto parsed = common::_js::parse(raw)) {
        body.json = std::move(*parsed);
    } else if (common::_js::is_json_but_for_a_number(raw)) {
        // Read, and of no use: the route refuses it as it does the body null, as the caller's fault.
        body.json = nullptr;
    } else {
        body.error = Body::kNotJson;
    }
    return body;
}

std::string Exchange::parameter(std::string_view name) const {
    auto field = request().method() == "POST" ? request().post(name) : "";
    return field.empty() ? query(name) : field;
}

void Exchange::answer_json_if_any(int status, const Json& body) {
    if (body.is_null()) {
        answer(status);
    } else {
        answer_json(status, body);
    }
}

}  // namespace tvgate::plug::kit

#include "common/proxy/Query.h"

#include "common/secrets.h"

namespace tvgate::data {

Value::Value(Secret secret) : text_(secret.value), secret_(true) {
    // The database may quote it in an error, or return it. Whether it is one of the gateway's is not known yet.
    common::secrets::present(secret.value);
}

Value::Value(std::int64_t number)
    : text_(std::to_string(number)), type_(std::in_range<int>(number) ? Type::Integer : Type::Bigint) {}

Value::Value(double number) : text_(fmt::format("{:.15g}", number)), type_(Type::Numeric) {}

Value::Value(const std::vector<int>& numbers)
    : text_(fmt::format("{{{}}}", fmt::join(numbers, ","))), type_(Type::Integers) {}

Value::Value(const common::Json& json) {
    if (!json.is_null()) {
        text_ = common::_js::dump(json);
    }
}

std::string Value::for_log() const {
    if (secret_) {
        return std::string(common::secrets::kMask);
    }
    return text_.value_or("NULL");
}

std::string Query::for_log() const {
    auto line = text;
    for (std::size_t i = 0; i < values.size(); ++i) {
        line += fmt::format(" [${}: {}]", i + 1, values[i].for_log());
    }
    return line;
}

}  // namespace tvgate::data

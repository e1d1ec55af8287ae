#include "web/options.h"

#include <climits>
#include <stdexcept>

#include "common/ftools.h"

namespace web {
namespace {

using common::Json;
using namespace common::_js;

[[noreturn]] void refuse(std::string_view key, std::string_view expected) {
    throw std::runtime_error(fmt::format("Неверное значение параметра {} : ожидается {}", key, expected));
}

int positive(const Json& settings, std::string_view key, int fallback, int highest) {
    const int value = find(settings, key).is_null() ? fallback : _json_int_value(settings, key, 0);
    if (value < 1 || value > highest) {
        refuse(key, fmt::format("целое число от 1 до {}", highest));
    }
    return value;
}

common::log::Settings logging_from(const Json& settings) {
    const auto level = common::log::level_named(_json_str_value(settings, "logging.level", "info"));
    if (!level) {
        refuse("logging.level", "alert, critical, error, warning, notice, info или debug");
    }
    return {.level = *level,
            .to_stderr = _json_bool_value(settings, "logging.stderr", true),
            .file = _json_str_value(settings, "logging.file.name")};
}

}  // namespace

options options::from(const Json& settings) {
    if (_json_str_value(settings, "service.api", "http") != "http") {
        refuse("service.api", "http");
    }
    constexpr std::size_t kKiB = 1024;
    options read;
    read.ip = _json_str_value(settings, "service.ip", read.ip);
    read.port = positive(settings, "service.port", read.port, USHRT_MAX);
    read.worker_threads = positive(settings, "service.worker_threads", read.worker_threads, 10'000);
    read.timeout =
        std::chrono::seconds(positive(settings, "http.timeout", static_cast<int>(read.timeout.count()), INT_MAX));
    read.body_limit_bytes =
        kKiB * static_cast<std::size_t>(positive(settings, "security.content_length_limit",
                                                 static_cast<int>(read.body_limit_bytes / kKiB), INT_MAX));
    read.logging = logging_from(settings);
    return read;
}

Json read_settings(const std::string& file) {
    const auto text = common::ftools::read_file(file);
    if (!text) {
        throw std::runtime_error("Не удалось прочитать файл конфигурации " + file);
    }
    auto settings = parse(*text, Comments::Allowed);
    if (!settings || !settings->is_object()) {
        throw std::runtime_error("Ошибка в формате файла конфигурации " + file + " : ожидается объект JSON");
    }
    return std::move(*settings);
}

}  // namespace web

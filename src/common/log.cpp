#include "common/log.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>

#include <spdlog/logger.h>

#include "common/line_sink.h"
#include "common/secrets.h"
#include "common/text.h"

namespace common::log {
namespace {

constexpr std::array<std::string_view, 7> kLevelNames{"alert",  "critical", "error", "warning",
                                                      "notice", "info",     "debug"};
constexpr int kLevelStep = 10;

std::string_view name_of(Level level) {
    return kLevelNames.at(static_cast<std::size_t>(static_cast<int>(level) / kLevelStep - 1));
}

struct Output {
    Level level;
    spdlog::logger logger{"tvgate"};

    explicit Output(const Settings& settings) : level(settings.level) {
        if (settings.to_stderr) {
            logger.sinks().push_back(line_sink::to_stderr());
        }
        if (!settings.file.empty()) {
            logger.sinks().push_back(line_sink::to_file(settings.file));
        }
    }
};

Output& output() {
    static Output current{Settings{}};
    return current;
}

/// Appends `text` with control characters and bad UTF-8 escaped, so that no input can forge a line.
void append_escaped(std::string& line, std::string_view text) {
    std::size_t copied = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const auto length =
            byte >= 0x80 ? _str::utf8_length(text.substr(at)) : std::size_t{byte >= 0x20 && byte != 0x7f};
        if (length > 0) {
            at += length;
            continue;
        }
        line += text.substr(copied, at - copied);
        line += byte == '\n' ? "\\n" : fmt::format("\\x{:02x}", byte);
        copied = ++at;
    }
    line += text.substr(copied);
}

}  // namespace

std::optional<Level> level_named(std::string_view name) {
    const auto* found = std::ranges::find(kLevelNames, name);
    if (found == kLevelNames.end()) {
        return std::nullopt;
    }
    return static_cast<Level>((found - kLevelNames.begin() + 1) * kLevelStep);
}

void configure(const Settings& settings) {
    output() = Output(settings);
}

bool enabled(Level level) {
    return level <= output().level;
}

void Channel::emit(Level level, std::string_view file, int line, std::string_view message) const {
    const auto channel = secrets::mask(name_);  // It may hold a part of a request's path.
    auto masked = secrets::mask_within_budget(message);
    if (!masked) {
        // A line built to slow the mask down is not shown, but that it was written is.
        level = Level::warning;
        masked = fmt::format(
            "Строка журнала скрыта: её проверка на секреты превысила допустимую работу [канал='{}', "
            "длина={}]",
            channel, message.size());
    }
    auto text = fmt::format("{} [", name_of(level));
    append_escaped(text, channel);
    text += "] ";
    append_escaped(text, *masked);
    fmt::format_to(std::back_inserter(text), " ({}:{})", file.substr(file.rfind('/') + 1), line);
    output().logger.log(spdlog::level::info, spdlog::string_view_t(text));
}

}  // namespace common::log

#include "common/line_sink.h"

#include <cerrno>
#include <climits>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <spdlog/pattern_formatter.h>
#include <unistd.h>

namespace common::log {

std::shared_ptr<line_sink> line_sink::to_stderr() {
    return std::make_shared<line_sink>(STDERR_FILENO);
}

std::shared_ptr<line_sink> line_sink::to_file(const std::string& path) {
    const int descriptor = open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0640);
    if (descriptor < 0) {
        throw std::system_error(errno, std::generic_category(), "Не удалось открыть файл журнала " + path);
    }
    return std::make_shared<line_sink>(descriptor);
}

line_sink::~line_sink() {
    if (descriptor_ != STDERR_FILENO) {
        close(descriptor_);
    }
}

void line_sink::log(const spdlog::details::log_msg& message) {
    thread_local spdlog::pattern_formatter formatter("%Y-%m-%d %H:%M:%S.%e %v");
    spdlog::memory_buf_t line;
    formatter.format(message, line);
    // A pipe keeps only short writes whole.
    if (line.size() <= PIPE_BUF) {
        const std::shared_lock lock(long_line_);
        write_all({line.data(), line.size()});
    } else {
        const std::scoped_lock lock(long_line_);
        write_all({line.data(), line.size()});
    }
}

void line_sink::write_all(std::string_view line) const {
    while (!line.empty()) {
        const auto written = write(descriptor_, line.data(), line.size());
        if (written < 0 && errno != EINTR) {
            return;  // A full disk must not stop the fuel, and there is nowhere left to complain.
        }
        line.remove_prefix(static_cast<std::size_t>(std::max<ssize_t>(written, 0)));
    }
}

}  // namespace common::log

#pragma once

#include <memory>
#include <shared_mutex>
#include <string>

#include <spdlog/sinks/sink.h>

namespace common::log {

/// Writes each line, with its time, in one system call. Nothing is buffered, so a crash loses nothing; and since the
/// system keeps such writes apart, the workers need not queue for the log.
class line_sink final : public spdlog::sinks::sink {
public:
    static std::shared_ptr<line_sink> to_stderr();
    /// Appends to the file. Throws `std::system_error` when it cannot be opened.
    static std::shared_ptr<line_sink> to_file(const std::string& path);

    explicit line_sink(int descriptor) : descriptor_(descriptor) {}
    ~line_sink() override;

    void log(const spdlog::details::log_msg& message) override;
    void flush() override {}
    void set_pattern(const std::string& /*pattern*/) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter> /*formatter*/) override {}

private:
    void write_all(std::string_view line) const;

    int descriptor_;
    std::shared_mutex long_line_;
};

}  // namespace common::log

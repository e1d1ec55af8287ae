#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

/// The server's log: one line a message, with secrets masked (see secrets.h). Until `configure` is called it writes
/// to standard error, from the level `info` up.
namespace common::log {

enum class Level { alert = 10, critical = 20, error = 30, warning = 40, notice = 50, info = 60, debug = 70 };

std::optional<Level> level_named(std::string_view name);

struct Settings {
    Level level = Level::info;
    bool to_stderr = true;
    std::string file;  ///< Appended to; empty for none.
};

/// Call it while no other thread logs. Throws when the file cannot be opened.
void configure(const Settings& settings);

bool enabled(Level level);

/// A format, checked at compile time, and the place where it was written.
template <typename... Args>
struct LocatedFormat {
    fmt::format_string<Args...> format;
    const char* file;
    int line;

    consteval LocatedFormat(const char* text, const char* in_file = __builtin_FILE(), int at_line = __builtin_LINE())
        : format(text), file(in_file), line(at_line) {}
};

template <typename... Args>
using Format = LocatedFormat<std::type_identity_t<const Args&>...>;

/// A source of messages, such as "tvgate/db". Arguments are formatted only when the level is on.
class Channel {
public:
    explicit Channel(std::string name) : name_(std::move(name)) {}

    template <typename... Args>
    void write(Level level, Format<Args...> text, const Args&... args) const {
        if (enabled(level)) {
            emit(level, text.file, text.line, fmt::vformat(text.format, fmt::make_format_args(args...)));
        }
    }

    // clang-format off
    template <typename... A> void alert(Format<A...> text, const A&... args) const { write(Level::alert, text, args...); }
    template <typename... A> void critical(Format<A...> text, const A&... args) const { write(Level::critical, text, args...); }
    template <typename... A> void error(Format<A...> text, const A&... args) const { write(Level::error, text, args...); }
    template <typename... A> void warning(Format<A...> text, const A&... args) const { write(Level::warning, text, args...); }
    template <typename... A> void notice(Format<A...> text, const A&... args) const { write(Level::notice, text, args...); }
    template <typename... A> void info(Format<A...> text, const A&... args) const { write(Level::info, text, args...); }
    template <typename... A> void debug(Format<A...> text, const A&... args) const { write(Level::debug, text, args...); }
    // clang-format on

private:
    void emit(Level level, std::string_view file, int line, std::string_view message) const;

    std::string name_;
};

}  // namespace common::log

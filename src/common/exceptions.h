#pragma once

#include <exception>
#include <string>

namespace common::except {

/// A failure with a text for the log. Deliberately no `std::exception`: whoever catches it means this kind alone.
class Exception {
public:
    explicit Exception(const std::string& message) : message_(message) {}

    [[nodiscard]] const std::string& what() const { return message_; }

private:
    std::string message_;
};

/// A refusal: a text and the HTTP status that answers it. Unrelated to `Exception`, so neither catches the other.
class ExceptionHTTP {
public:
    ExceptionHTTP(const std::string& message, int status) : message_(message), status_(status) {}

    [[nodiscard]] const std::string& what() const { return message_; }
    [[nodiscard]] int response_code() const { return status_; }

private:
    std::string message_;
    int status_;
};

/// Refuses with `status` and `text` unless `condition` holds.
inline void require(bool condition, int status, std::string_view text) {
    if (!condition) {
        throw ExceptionHTTP(std::string(text), status);
    }
}

/// Refuses with an operation's own `status`, and `text`, unless that status is 200.
inline void require_ok(int status, std::string_view text) {
    require(status == 200, status, text);
}

/// A failure's status as an outside source gave it, when it is one (400..599); else `fallback`.
constexpr int failure_status(int status, int fallback = 500) {
    return status >= 400 && status <= 599 ? status : fallback;
}

/// The text of the exception being handled, whatever its type. Call it inside a catch block only.
inline std::string current_text() {
    try {
        throw;
    } catch (const Exception& error) {
        return error.what();
    } catch (const ExceptionHTTP& error) {
        return error.what();
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return "исключение неизвестного типа";
    }
}

}  // namespace common::except

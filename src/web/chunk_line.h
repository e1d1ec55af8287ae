#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace web {

/// A chunk's line, read by its grammar as it comes: its size in hex digits, then extensions, each a ";", a token and
/// an optional "=" with a token or a quoted text, with blanks around ";" and "=", and the CRLF that ends it. A quoted
/// text holds no control byte but HTAB, so that a bare LF, which another reader takes for the end of the line, is
/// refused wherever it stands.
class chunk_line {
public:
    enum class verdict : std::uint8_t { open, whole, refused };

    /// Reads on where the last call stopped in `text`, which starts with the line and holds more of it each time.
    verdict read(std::string_view text);

    /// Whether `extensions`, all that stands between a chunk's size and its CRLF, are what the grammar allows.
    [[nodiscard]] static bool allows_extensions(std::string_view extensions);

    /// Where the reader stands in the line; only its own file spells the states out.
    enum class state : std::uint8_t;

private:
    state state_{};  // Before the size's first digit.
    std::size_t read_ = 0;
};

}  // namespace web

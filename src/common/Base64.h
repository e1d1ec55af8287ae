#pragma once

#include <cstdint>
#include <string>

namespace common::_enc {

/// Base64 in the standard alphabet, padded, without line breaks. Failures throw `common::except::Exception`.
class Base64 {
public:
    /// What the constructor's text is.
    enum mode : int { plainText = 1, filePath = 2, base64Text = 4 };

    Base64(std::string text, mode what);

    /// The text or the file's contents, encoded.
    std::string encode();

    /// The decoded bytes and a zero byte, which the caller releases with `delete[]`. They are also written to `path`,
    /// unless that is empty. Line breaks in the text are skipped.
    unsigned char* decode(const std::string& path = {});

    /// The value of one character; 255 outside the alphabet.
    static int b64(char c);

    /// The number of bytes last encoded, or last decoded (with the zero byte).
    std::int64_t data_len = 0;

private:
    std::string file_path;
    std::string plain_text;
    std::string b64_text;
    mode enc_mode;
};

}  // namespace common::_enc

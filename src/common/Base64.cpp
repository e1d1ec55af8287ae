#include "common/Base64.h"

#include <algorithm>
#include <fstream>
#include <string_view>
#include <utility>

#include "common/exceptions.h"
#include "common/ftools.h"

namespace common::_enc {
namespace {

constexpr std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int kNotInAlphabet = 255;

std::string encoded(std::string_view bytes) {
    std::string text;
    for (std::size_t at = 0; at < bytes.size(); at += 3) {
        const auto group = bytes.substr(at, 3);
        unsigned bits = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            bits = bits << 8U | (i < group.size() ? static_cast<unsigned char>(group[i]) : 0U);
        }
        for (std::size_t i = 0; i < 4; ++i) {
            text += i <= group.size() ? kAlphabet[bits >> (18 - 6 * i) & 63U] : '=';
        }
    }
    return text;
}

std::string decoded(std::string_view text) {
    std::string bytes;
    unsigned bits = 0;
    unsigned count = 0;
    for (const char c : text.substr(0, text.find_last_not_of("=\r\n") + 1)) {
        if (c == '\r' || c == '\n') {
            continue;
        }
        if (Base64::b64(c) == kNotInAlphabet) {
            throw except::Exception("Недопустимый символ в тексте Base64");
        }
        bits = bits << 6U | static_cast<unsigned>(Base64::b64(c));
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>(bits >> count);
        }
    }
    return bytes;
}

}  // namespace

Base64::Base64(std::string text, mode what) : enc_mode(what) {
    if (what == plainText) {
        plain_text = std::move(text);
    } else if (what == filePath) {
        file_path = std::move(text);
    } else if (what == base64Text) {
        b64_text = std::move(text);
    }
}

std::string Base64::encode() {
    if (enc_mode == base64Text) {
        return b64_text;
    }
    const auto bytes = enc_mode == filePath ? ftools::read_file(file_path) : plain_text;
    if (!bytes) {
        throw except::Exception("Не удалось прочитать файл " + file_path);
    }
    data_len = std::ssize(*bytes);
    b64_text = encoded(*bytes);
    return b64_text;
}

unsigned char* Base64::decode(const std::string& path) {
    const auto bytes = decoded(b64_text);
    if (!path.empty() && !(std::ofstream(path, std::ios::binary) << bytes << std::flush)) {
        throw except::Exception("Не удалось записать файл " + path);
    }
    data_len = std::ssize(bytes) + 1;
    auto* buffer = new unsigned char[bytes.size() + 1]{};
    std::ranges::copy(bytes, buffer);
    return buffer;
}

int Base64::b64(char c) {
    const auto at = kAlphabet.find(c);
    return at == std::string_view::npos ? kNotInAlphabet : static_cast<int>(at);
}

}  // namespace common::_enc

#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/// Texts, and numbers in texts. Nothing here keeps state.
namespace common::_str {

/// A delimiter at the very end adds no empty item: "a;b;" gives a, b.
std::vector<std::string> split(const std::string& text, char delimiter);
/// The rest after the last separator is always an item: "a;b;" gives a, b and an empty one.
std::vector<std::string> split(const std::string& text, const std::string& separator);
/// As `split`, into `items`; -1 for a null pointer, else 0.
int split2v(const std::string& text, char delimiter, std::vector<std::string>* items);
int split2v(const std::string& text, const std::string& separator, std::vector<std::string>* items);

void toUpper(std::string& text);
void toLower(std::string& text);
void toUpper(std::wstring& text);
void toLower(std::wstring& text);
std::string lower_cased(std::string_view text);
bool str_ignoreCase_cmp(std::string_view left, std::string_view right);

/// A null pointer is the empty text. The flag has no effect.
std::string str2str(const char* text, bool flag = false);
/// Release with `free`.
char* str2Cstr(const char* text, bool flag = false);
/// Release these two with `cfree`.
char* str2cbuf(const std::string& text);
char* wtoc(const wchar_t* text, std::size_t bytes);
/// Release these three with `wfree`.
wchar_t* ctow(const char* text, std::size_t characters);
wchar_t* str2wc(const char* text);
wchar_t* str2wc(const std::string& text);
void cfree(const char* buffer);
void wfree(const wchar_t* buffer);

/// Pads to `width`, 4096 at most; never cuts.
std::string str_left_fill(const std::string& text, int width, char fill);
std::string str_right_fill(const std::string& text, int width, char fill);

/// Fixed notation with `precision` decimals.
std::string dbl2str(double value, int precision);
/// True when the text begins with yes, true, on, enable or 1, in any case.
bool str2bool(std::string_view text);

/// The number that a text begins with. These four return 0, -1 (no number), -2 (out of range) or -3 (any other
/// failure), and write through their pointers only on success.
int _stoi(const std::string& text, int* result, std::size_t* consumed = nullptr, int base = 10);
int _stol(const std::string& text, long* result, std::size_t* consumed = nullptr, int base = 10);
int _stoi64(const std::string& text, long long* result, std::size_t* consumed = nullptr, int base = 10);
int _stod(const std::string& text, double* result, std::size_t* consumed = nullptr);

/// The integer that a text begins with.
std::optional<int> leading_int(const std::string& text);
/// The finite number that a text begins with.
std::optional<double> leading_number(const std::string& text);
/// The integer that a text is, with nothing after it.
std::optional<int> whole_int(const std::string& text);
/// "1, 2,3" as its integers; nothing when any item is something else.
std::optional<std::vector<int>> int_list(const std::string& text);

/// Without the `characters` at both ends.
std::string_view trimmed(std::string_view text, std::string_view characters = " \t");
/// A URL or folder without its trailing slashes and blanks, ready for a sub-path.
std::string without_trailing_slashes(std::string_view text);

bool has_control_character(std::string_view text);
/// The length of the well-formed UTF-8 character that `text` begins with; 0 when there is none.
std::size_t utf8_length(std::string_view text);
std::string html_escaped(std::string_view text);

}  // namespace common::_str

#include "common/console_log.h"

#include <iostream>

#include "common/dates.h"
#include "common/ptr.h"
#include "common/text.h"

namespace common::log {

int dLevel = 0;

void log(const std::string& text, whereLog target, bool wide) {
    const bool open = target == toStdout || target == toStderr ||
                      (target >= toDebug1 && target <= toDebug5 && dLevel > target - toDebug1);
    if (text.empty() || !open) {
        return;
    }
    const auto now = _str::tojson_localtime(_str::get_timeset_value(), _str::prec_seconds, false);
    const auto line = "(" + _str::str_to_timestamp(now, 0) + "): " + text;
    if (wide) {
        const ptr::Owner<wchar_t, _str::wfree> wide_line(_str::str2wc(line));
        (target == toStderr ? std::wcerr : std::wcout) << wide_line.get() << std::endl;
    } else {
        (target == toStderr ? std::cerr : std::cout) << line << std::endl;
    }
}

}  // namespace common::log

#pragma once

#include <string>

/// A time-stamped line on the console, for tools. The server's own log is in log.h.
namespace common::log {

/// The debug targets write to standard output once `dLevel` has reached their number.
enum whereLog : int { toStdout = 0, toStderr = 1, toDebug1 = 2, toDebug2, toDebug3, toDebug4, toDebug5 };

extern int dLevel;

void log(const std::string& text, whereLog target = toStdout, bool wide = false);

}  // namespace common::log

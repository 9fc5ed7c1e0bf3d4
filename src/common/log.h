// The diagnostic log: plain formatted lines on standard output, no levels,
// files or time stamps. Every text passed here is one of the framework's fixed
// message texts; SQLite's messages are inserted through "%s".
#ifndef VELQUIN_COMMON_LOG_H
#define VELQUIN_COMMON_LOG_H

namespace velquin {

// printf-style; flushed at once, so that lines from several threads and from
// the host's own output keep their order.
void logLine(const char *format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace velquin

#endif  // VELQUIN_COMMON_LOG_H

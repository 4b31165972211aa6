/*
 * Handles the tools' last words on standard output and standard error. Output is buffered, so a
 * failed write may show only at the flush; finish_output therefore belongs after the last print,
 * that of print_version included.
 */
#include "tools/common/tool_output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/build_version.h"
#include "base/terminal_text.h"
#include "tools/common/tool_args.h"

namespace talvo::tools {

int finish_output(const char* tool, int status) {
    // A successful flush does not clear errno, so an old value could pass for the reason.
    errno = 0;
    bool flushed = std::fflush(stdout) == 0;
    int error = errno;
    if (flushed && !std::ferror(stdout)) {
        return status;
    }
    // A write that failed before the flush leaves errno behind only by chance.
    const char* reason = error != 0 ? std::strerror(error) : "write error";
    std::fprintf(stderr, "%s: cannot write standard output: %s\n", tool, reason);
    // A failure status the tool already had is kept.
    return status == kExitOk ? kExitFailure : status;
}

void report_error(const std::string& line) {
    std::string text = escape_for_terminal(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
}

int print_version(const char* tool) {
    std::printf("%s %s\n", tool, build_version());
    return kExitOk;
}

}  // namespace talvo::tools

// Marks a function as taking a printf-style format so the compiler checks every call.
#pragma once

#define TALVO_PRINTF(format_index, first_arg) \
    __attribute__((format(printf, format_index, first_arg)))

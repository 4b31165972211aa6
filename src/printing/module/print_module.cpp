// libtalvoprint.so: the real print system, loaded on the first print, so that a program that
// never prints (a template compile) does not load cairo, CUPS and their libraries.
#include "printing/real_print_system.h"

extern "C" {

// A new print system, owned by the caller, who deletes it through its virtual destructor
// while the library stays loaded.
talvo::PrintSystem* TalvoMakePrintSystem(void) {
    return talvo::make_real_print_system().release();
}

}  // extern "C"

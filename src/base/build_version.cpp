/*
 * Hands out the version string that the TALVO_BUILD_VERSION macro fixes at compile time.
 */
#include "base/build_version.h"

namespace talvo {

const char* build_version() {
    return TALVO_BUILD_VERSION;
}

}  // namespace talvo

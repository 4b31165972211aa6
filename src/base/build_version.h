// The version of this build of TALVO, the same for every program and library: the one
// CMake's project version sets.
#pragma once

namespace talvo {

// For example "1.0".
const char* build_version();

}  // namespace talvo

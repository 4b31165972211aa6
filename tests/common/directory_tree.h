// A directory's whole content as one comparable value, for tests that check what a run left
// behind.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "common/test_support.h"

namespace talvo::testing_support {

// Every entry under root as its path relative to root -> its content; a folder as "path/"
// -> "". Symbolic links are not followed into.
inline std::map<std::string, std::string> directory_tree(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        std::string name = std::filesystem::relative(entry.path(), root).string();
        if (entry.is_directory()) {
            out[name + "/"] = "";
        } else {
            out[name] = read_file(entry.path().string());
        }
    }
    return out;
}

}  // namespace talvo::testing_support

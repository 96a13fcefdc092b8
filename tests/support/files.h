// Files as the tool's tests look at them.
#pragma once

#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

// The whole content of the file at path ("" when it cannot be read).
inline std::string ReadText(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Every name in folder, hidden ones included, sorted.
inline std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* entry = readdir(d))
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
                names.push_back(entry->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A new, empty folder of the test's own under the tests' temporary folder, its path ending in
// '/' ("" when it cannot be made).
inline std::string NewTestFolder(const std::string& prefix) {
    std::string pattern = testing::TempDir() + prefix + "_XXXXXX";
    return mkdtemp(&pattern[0]) ? pattern + "/" : "";
}

// A private folder for the files a port-layer test makes, removed with
// everything named in it when the test ends, and reading a file back whole.
#pragma once

#include <string>
#include <vector>

struct TEMP_FOLDER {
    std::string dir;
    std::vector<std::string> files;

    TEMP_FOLDER();
    ~TEMP_FOLDER();
    TEMP_FOLDER(const TEMP_FOLDER&) = delete;
    TEMP_FOLDER& operator=(const TEMP_FOLDER&) = delete;

    // The path of name in the folder, removed at the end.
    std::string Path(const std::string& name);
};

std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& content);

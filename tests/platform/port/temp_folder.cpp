// The port-layer tests' private folder under /tmp.
#include "tests/platform/port/temp_folder.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

// Makes a uniquely named folder, records each path handed out in it, and at destruction unlinks
// those paths before removing the folder. As rmdir needs an empty folder, a file made there
// without going through Path keeps the folder from being removed.
TEMP_FOLDER::TEMP_FOLDER() {
    // A writable array, because mkdtemp replaces the X characters in place.
    char pattern[] = "/tmp/karvo-port-layer-XXXXXX";
    if (mkdtemp(pattern) == nullptr) {
        throw std::runtime_error("cannot make a folder under /tmp");
    }
    dir = pattern;
}

TEMP_FOLDER::~TEMP_FOLDER() {
    for (const auto& f : files) {
        unlink(f.c_str());
    }
    rmdir(dir.c_str());
}

std::string TEMP_FOLDER::Path(const std::string& name) {
    files.push_back(dir + "/" + name);
    return files.back();
}

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteWholeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

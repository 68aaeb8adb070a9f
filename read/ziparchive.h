// A zip archive made in memory, as a sigrok session file needs one: each
// member deflated at zlib's best compression (stored where that saves
// nothing), a central directory, no encryption, no zip64. The layout is
// the one libzip writes for the same members, so that the readers that take
// those files take these alike.
#pragma once

#include <ctime>
#include <string>
#include <vector>

struct ZIP_MEMBER {
    const char* name;  // ASCII, as the archive's names are
    const std::string* data;
};

// The archive of count members in their order, each dated mtime (in local
// time, as zip dates are). False with the reason when a member cannot be
// compressed or the archive would need zip64 (4 GiB, 65 535 members).
bool MakeZipArchive(const ZIP_MEMBER* members, int count, time_t mtime, std::vector<char>* out,
                    std::string* reason);

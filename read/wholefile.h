// Files that karvo-read writes one per frame (the PNG, the sigrok session):
// made under a name of their own beside the file's and renamed into place
// when whole, so a full disk or a size limit leaves no torn file, and an
// earlier file of that name stays until the new one is whole. Never written
// in place, and never opened under their own name: a FIFO cannot block.
#pragma once

#include <cstddef>
#include <string>

struct WHOLE_FILE {
    std::string path;     // where the file goes
    std::string partial;  // the new file beside it, until it is renamed
    int fd = -1;          // open on partial
};

// "cannot write the WHAT NAME: REASON", the one line of every failure.
std::string WholeFileMessage(const char* what, const std::string& path, const std::string& reason);

// The checks of BeginWholeFile without a file left behind: whether a file
// can go to path at all. False with *message "cannot write the WHAT NAME: ...".
bool CheckWholeFile(const char* what, const std::string& path, std::string* message);

// Makes the new file beside path. False with *message as CheckWholeFile
// has it when path names something other than a regular file, or no new
// file can be made in its directory.
bool BeginWholeFile(const char* what, const std::string& path, WHOLE_FILE* file, std::string* message);

// Writes all of data to the new file; false with the system's reason.
bool WriteWholeFile(WHOLE_FILE* file, const void* data, size_t size, std::string* reason);

// Closes the new file and renames it into place; false with the system's
// reason, and the new file removed.
bool FinishWholeFile(WHOLE_FILE* file, std::string* reason);

// Removes the new file: nothing of it stays.
void AbandonWholeFile(WHOLE_FILE* file);

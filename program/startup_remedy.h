// What to do when the chosen port or the trace file cannot be opened: the
// last sentence of the message, fitted to the system's error.
#pragma once

#include <string>

// For the port file at path, refused with errno error (0 when it opened
// but was refused). Rights are suggested only where rights were missing,
// and never to root, who has them all and was refused anyway.
std::string PortFileRemedy(int error, const std::string& path);

// For the trace file, refused with errno error.
std::string TraceFileRemedy(int error);

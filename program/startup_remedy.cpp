// The remedies of a port or trace file that would not open, one per error
// the system gives: what the user can change, on one line.
#include "program/startup_remedy.h"

#include <unistd.h>

#include <cerrno>

#include "platform/text/quote.h"
#include "platform/port/port_direct.h"

namespace {

// Turns a saved errno value into the closing advice of a start-up failure message. Both remedy
// functions only choose and build text; the caller appends it after the system's reason. Each
// first asks whether effective root was the one refused, because advice to gain rights is useless
// there, and then chooses by error, with a default for the rest.
bool IsPermissionError(int error) { return error == EACCES || error == EPERM; }

}  // namespace

std::string PortFileRemedy(int error, const std::string& path) {
    const std::string quoted = QuotedName(path);
    if (IsPermissionError(error) && geteuid() == 0) {
        return "Root was refused too: this process lacks a capability (cap_sys_rawio for /dev/port, "
               "which containers withhold) or " + quoted + " is immutable; use a machine where root "
               "reaches the card, or --port sim.";
    }
    // Root has already returned above, so this reaches other users only; with the two tests
    // swapped, root would be told to run as root.
    if (IsPermissionError(error)) {
        return "Run as root, or give your user read and write permission on " + quoted +
               " (the kernel's /dev/port also needs cap_sys_rawio: setcap cap_sys_rawio+ep " +
               QuotedName(ExecutablePath()) + ")";
    }
    switch (error) {
    case ENOENT:
    // ENOTDIR means that a part of the path before the last is no directory, as in /dev/null/port.
    case ENOTDIR:
        return "There is no file " + quoted + "; check the path (the kernel's port file is /dev/port, "
               "which some kernels leave out).";
    case EISDIR:
        return quoted + " is a directory; name the port file itself, such as /dev/port.";
    case ELOOP:
        return quoted + " leads into a loop of symbolic links; name the port file itself, such as /dev/port.";
    case EROFS:
        return quoted + " is on a read-only file system, and a port file is written to; choose another.";
    // An error of 0 fails both permission tests and matches no case, so a file that opened but was
    // refused ends here.
    default:
        return "Check that " + quoted + " is a port file such as /dev/port, or use --port sim.";
    }
}

std::string TraceFileRemedy(int error) {
    // The effective user is read at the time of the call: a process that has given up root by then
    // gets the folder advice below for EACCES.
    if (IsPermissionError(error) && geteuid() == 0) {
        return "Root was refused too (another user's file in a shared folder such as /tmp, or a file "
               "system that refuses root); choose a new file in a folder of your own.";
    }
    switch (error) {
    case EACCES:
    case EPERM:
        return "Choose a file in a folder you can write to.";
    case ENOENT:
    case ENOTDIR:
        return "Its folder does not exist; choose a file in an existing folder.";
    case EISDIR:
        return "That is a directory; name a file in it.";
    case ELOOP:
        return "The trace never follows a symbolic link; name the file itself.";
    // A FIFO opened for writing without blocking fails this way while no process has it open for
    // reading.
    case ENXIO:
        return "Nothing reads that pipe; start its reader first.";
    case EROFS:
        return "That file system is read-only; choose a file on a writable one.";
    case ENOSPC:
    case EDQUOT:
        return "The disk is full; choose a file on a disk with room.";
    default:
        return "Choose a new file in a folder you can write to.";
    }
}

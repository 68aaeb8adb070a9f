// One program per card. Two programs driving the same 8255 interleave their
// clock pulses and corrupt both readouts, so each takes an advisory lock
// before it opens the card: flock on a port file itself, and for the
// kernel's I/O space (direct, or /dev/port) a lock file per base address.
// The simulated card is every program's own and is not locked.
#pragma once

#include <cstdint>
#include <string>

constexpr const char* CARD_LOCK_FOLDER = "/run/lock";

// Takes the locks that port (as --port names it: direct or a port file)
// needs at base: a port file's own, and for the kernel's I/O space (direct
// or /dev/port) the base's lock file; range names the ports in messages.
// STARTUP_OK, or STARTUP_CANNOT_OPEN with a message and no lock kept. A
// port file that cannot be opened at all is left to the port open, which
// says why.
int LockChosenCard(const std::string& port, uint16_t base, const std::string& lockFolder,
                   const std::string& range, std::string* message);

// Takes the lock on the port file at path and keeps it until UnlockCard.
// STARTUP_OK; STARTUP_CANNOT_OPEN with a message naming the process that
// holds it; STARTUP_NOT_MINE when path cannot be opened at all (the port
// open that follows then says why).
int LockPortFile(const std::string& path, const std::string& range, std::string* message);

// Takes the lock on the device node open at fd, which stays the caller's:
// the lock lasts as long as fd is open. what names the device in messages.
// STARTUP_OK, or STARTUP_CANNOT_OPEN with a message naming the holder.
int LockOpenDevice(int fd, const std::string& what, std::string* message);

// Takes the lock of the I/O ports from base, the file
// lockFolder/karvo-scan-0xBASE.lock holding this process's id, and keeps
// it until UnlockCard. STARTUP_OK, or STARTUP_CANNOT_OPEN with a message
// naming the holder, or why the lock file cannot be used.
int LockCardBase(uint16_t base, const std::string& lockFolder, const std::string& range,
                 std::string* message);

// Whether path is the kernel's port file (the character device 1:4,
// whatever its name), which reaches the same ports as direct.
bool IsKernelPortFile(const std::string& path);

// Whether fd holds one of the card's locks.
bool IsCardLockDescriptor(int fd);

// Gives every lock back; removeMade also removes the lock file when this
// start made it (a start that failed leaves none behind).
void UnlockCard(bool removeMade = false);

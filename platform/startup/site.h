// The administrator's say over a privileged install. A process that has
// rights its user lacks (set-user-ID, set-group-ID, file capabilities, or
// root reached through sudo) reaches only the card the administrator chose
// in a settings file that only root can change; the command line cannot
// point those rights anywhere else.
#pragma once

#include <cstdint>
#include <string>

#include "platform/startup/startup.h"

constexpr const char* SITE_SETTINGS_PATH = "/etc/karvo-scan.conf";

enum STARTUP_RIGHTS_KIND {
    RIGHTS_OWN,          // the user's own: started by that user, or by root itself
    RIGHTS_SECURE_EXEC,  // the kernel's secure-execution flag (AT_SECURE)
    RIGHTS_SUDO,         // root through sudo, for the user SUDO_UID names
};

struct STARTUP_RIGHTS {
    STARTUP_RIGHTS_KIND kind = RIGHTS_OWN;
    std::string siteSettings = SITE_SETTINGS_PATH;  // where the administrator's choice is read
};

// The rights of this process as it was started.
STARTUP_RIGHTS ProcessRights();

// What the settings file allows: the card's base, and the one way to reach
// it (empty: direct or /dev/port).
struct SITE_SETTINGS {
    uint16_t base = 0x300;
    std::string port;
};

// Reads the settings at path; a missing file gives the defaults. Returns
// STARTUP_OK, or STARTUP_CANNOT_OPEN with one line in *message when the
// file is not root's alone or holds a line it does not understand.
int ReadSiteSettings(const std::string& path, SITE_SETTINGS* site, std::string* message);

// With raised rights, holds the options to the settings: a --port or
// --base asking for anything else is STARTUP_BAD_OPTION with one line in
// *message; without --base the settings' base is taken. --port sim is
// always allowed, and the user's own rights allow everything.
int ApplySiteSettings(STARTUP_OPTIONS* options, bool baseGiven, const STARTUP_RIGHTS& rights,
                      std::string* message);

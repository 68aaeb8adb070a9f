// The settings of the card, and the administrator's say over a privileged
// install. Every start takes port and base from the user's own settings
// file, then from the machine's; the command line overrides both. A
// process that has rights its user lacks (set-user-ID, set-group-ID, file
// capabilities, or root reached through sudo) reads only the machine's
// file, which only root can change, and reaches only the card chosen there;
// the command line cannot point those rights anywhere else.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "program/startup.h"

constexpr const char* SITE_SETTINGS_PATH = "/etc/karvo-scan.conf";

enum STARTUP_RIGHTS_KIND {
    RIGHTS_OWN,          // the user's own: started by that user, or by root itself
    RIGHTS_SECURE_EXEC,  // the kernel's secure-execution flag (AT_SECURE)
    RIGHTS_SUDO,         // root through sudo, for the user SUDO_UID names
};

struct STARTUP_RIGHTS {
    STARTUP_RIGHTS_KIND kind = RIGHTS_OWN;
    std::string siteSettings = SITE_SETTINGS_PATH;  // where the administrator's choice is read
    std::string userSettings;  // the user's own settings file; empty: none (always under raised rights)
};

// The rights of this process as it was started, and for the user's own
// rights the user's settings file. Taken once at the start: giving up the
// privileges and cutting the environment change what it would find later.
STARTUP_RIGHTS ProcessRights();

// $XDG_CONFIG_HOME/karvo-scan/karvo-scan.conf, by default under ~/.config;
// empty when neither an absolute XDG_CONFIG_HOME nor a home folder is known.
std::string UserSettingsPath();

// What a settings file says; a setting it does not make is left out.
struct SITE_SETTINGS {
    uint16_t base = 0x300;
    bool baseSet = false;
    std::string port;  // empty: not set (under raised rights: direct)
    size_t portLine = 0;  // the line that set the port
    size_t baseLine = 0;  // the line that set the base
};

// "the settings file "PATH", line N": where a setting came from, as the
// messages about it name it.
std::string SettingSource(const std::string& path, size_t line);

// Who may have written a settings file that is to be trusted. Neither is
// read through a symbolic link, and the checks are made on the file opened.
enum SETTINGS_OWNER {
    OWNER_ROOT,        // the machine's: root's alone
    OWNER_USER_OR_ROOT,  // the user's: this user's or root's
};

// How one settings file is read.
struct SETTINGS_READ {
    SETTINGS_OWNER owner = OWNER_ROOT;
    bool anyPort = false;    // every --port form, a port file's path too (the user's own file)
    bool portGiven = false;  // the command line gives the port: the file's port line is passed over
    bool baseGiven = false;  // the same for the base
    uid_t startUser = 0;     // whose start it is: a line is quoted in a message only from that user's file
};

// Reads the settings at path; a missing file sets nothing, and a UTF-8
// byte-order mark at its start is taken as nothing. Returns
// STARTUP_OK, or STARTUP_CANNOT_OPEN with one line in *message when the
// file could have been written by someone else than how.owner allows, is a
// symbolic link, or holds a line it does not understand (naming the file
// and the line).
int ReadSiteSettings(const std::string& path, SITE_SETTINGS* site, std::string* message,
                     const SETTINGS_READ& how = SETTINGS_READ{});

// The text of a settings file as ReadSiteSettings reads it once the file
// proved to be an allowed owner's: only what the text sets is changed in
// *site. path names the file in messages, which quote what a line says
// only when quote (a file of the starting user's own). STARTUP_OK, or
// STARTUP_CANNOT_OPEN with one line in *message naming the line.
int ParseSettings(const std::string& path, const std::string& text, const SETTINGS_READ& how, bool quote,
                  SITE_SETTINGS* site, std::string* message);

// Takes the settings into the options where the command line did not give
// them, with the file and line each came from (portSource, baseSource):
// the user's file first, then the machine's (with raised rights only
// the machine's). With raised rights the options are then held to the
// machine's settings: a --port or --base asking for anything else, and
// /dev/port in any case, is STARTUP_BAD_OPTION with one line in *message.
// --port sim is always allowed, and the user's own rights allow everything.
int ApplySiteSettings(STARTUP_OPTIONS* options, bool portGiven, bool baseGiven, const STARTUP_RIGHTS& rights,
                      std::string* message);

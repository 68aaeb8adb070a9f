// The settings files and the check of the options against the machine's
// under raised rights. The check runs before anything is opened, so a
// refused option never reaches a port or a file with the raised rights.
#include "program/site.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/auxv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/port/comedi_map.h"
#include "platform/text/quote.h"

namespace {

constexpr size_t SETTINGS_MAX_BYTES = 64 * 1024;  // far beyond two settings and their comments
constexpr const char* PORT_FILE = "/dev/port";    // the kernel's port file, the only one allowed

std::string Hex(uint16_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

int Refuse(const std::string& path, const std::string& what, std::string* message) {
    *message = "cannot use the settings file " + QuotedName(path) + ": " + what;
    return STARTUP_CANNOT_OPEN;
}

// An editor's mark of UTF-8 at the start of a file, which says nothing.
constexpr const char* UTF8_BYTE_ORDER_MARK = "\xEF\xBB\xBF";

// Only root may have written what the machine's file says: another owner,
// or write permission for a group or everyone, would let that user widen
// the rights. The user's own file may be the user's or root's, and no one
// else may write it, so that nobody else chooses the user's card.
int CheckOwner(const std::string& path, const struct stat& info, SETTINGS_OWNER owner, std::string* message) {
    const std::string remedy =
        owner == OWNER_ROOT
            ? "; the administrator makes it root's alone: chown root:root " + path + " && chmod 644 " + path
            : "; make it your own and writable by you alone: chmod 644 " + path;
    if (!S_ISREG(info.st_mode)) {
        return Refuse(path, "it is not a regular file", message);
    }
    if (owner == OWNER_ROOT && info.st_uid != 0) {
        return Refuse(path, "it belongs to user " + std::to_string(info.st_uid) + ", not root" + remedy,
                      message);
    }
    if (owner == OWNER_USER_OR_ROOT && info.st_uid != 0 && info.st_uid != getuid()) {
        return Refuse(path, "it belongs to user " + std::to_string(info.st_uid) + ", not to you (user " +
                                std::to_string(getuid()) + ")" + remedy,
                      message);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Refuse(path, "its group or others may write to it" + remedy, message);
    }
    return STARTUP_OK;
}

// The whole text of the open settings file, once the file itself (not its
// name, which may change meanwhile) proved to be an allowed owner's.
int ReadOwnedText(int fd, const std::string& path, SETTINGS_OWNER owner, std::string* text, uid_t* fileOwner,
                  std::string* message) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return Refuse(path, std::strerror(errno), message);
    }
    *fileOwner = info.st_uid;
    const int owned = CheckOwner(path, info, owner, message);
    if (owned != STARTUP_OK) {
        return owned;
    }
    char buffer[4096];
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) != 0;) {
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return Refuse(path, std::strerror(errno), message);
        }
        text->append(buffer, static_cast<size_t>(n));
        if (text->size() > SETTINGS_MAX_BYTES) {
            return Refuse(path, "it is longer than " + std::to_string(SETTINGS_MAX_BYTES) + " bytes", message);
        }
    }
    return STARTUP_OK;
}

// What a line of the file says, for a message: quoted only from a file of
// the starting user's own (another's, root's above all, may hold what that
// user must not read).
std::string Shown(const std::string& text, bool quote) { return quote ? " " + QuotedName(text) : ""; }

// Whether a file's port line names a way the file may choose: every --port
// form in the user's own file, else the simulated card, direct, /dev/port
// and the Comedi forms.
bool PortLineAllowed(const std::string& value, bool anyPort) {
    COMEDI_PORT_FORM comedi;
    if (anyPort) {
        return AcceptablePortForm(value);
    }
    return value == "sim" || value == "direct" || value == PORT_FILE ||
           (IsComediPortForm(value) && ParseComediPortForm(value, &comedi));
}

}  // namespace

// "key = value" lines, "#" to the end of a line is a comment. A key the
// command line gives is not taken from the file, so its value there is
// not judged either.
int ParseSettings(const std::string& path, const std::string& text, const SETTINGS_READ& how, bool quote,
                  SITE_SETTINGS* site, std::string* message) {
    bool baseSeen = false;
    bool portSeen = false;
    size_t lineNumber = 0;
    const size_t markSize = std::strlen(UTF8_BYTE_ORDER_MARK);
    for (size_t at = text.compare(0, markSize, UTF8_BYTE_ORDER_MARK) == 0 ? markSize : 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(at, end - at);
        at = end + 1;
        ++lineNumber;
        const std::string where = "line " + std::to_string(lineNumber) + ": ";
        line = Trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            continue;
        }
        const size_t equals = line.find('=');
        if (equals == std::string::npos) {
            return Refuse(path, where + "the line" + Shown(line, quote) + " is not \"name = value\"", message);
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "base") {
            if (how.baseGiven) {
                continue;
            }
            if (baseSeen || !ParseBaseAddress(value, &site->base)) {
                return Refuse(path, where + (baseSeen ? "base is set twice" :
                              "base" + Shown(value, quote) + " is not a hexadecimal address up to 0xfffc"),
                              message);
            }
            baseSeen = true;
            site->baseSet = true;
            site->baseLine = lineNumber;
        } else if (key == "port") {
            if (how.portGiven) {
                continue;
            }
            if (portSeen || !PortLineAllowed(value, how.anyPort)) {
                return Refuse(path, where + (portSeen ? "port is set twice" :
                              "port" + Shown(value, quote) +
                              (how.anyPort ? " is none of sim, direct, comedi[:DEV[:SUB]] and the path of a port file"
                                           : " is none of sim, direct, /dev/port, comedi, "
                                             "comedi:/dev/comediN and comedi:/dev/comediN:SUBDEVICE")), message);
            }
            site->port = value;
            site->portLine = lineNumber;
            portSeen = true;
        } else {
            return Refuse(path, where + "unknown setting" + Shown(key, quote) + "; known: base, port", message);
        }
    }
    return STARTUP_OK;
}

namespace {

std::string RaisedBy(STARTUP_RIGHTS_KIND kind) {
    return kind == RIGHTS_SUDO ? "as root through sudo"
                               : "with raised rights (file capabilities, set-user-ID or set-group-ID)";
}

}  // namespace

std::string SettingSource(const std::string& path, size_t line) {
    return "the settings file " + QuotedName(path) + ", line " + std::to_string(line);
}

STARTUP_RIGHTS ProcessRights() {
    STARTUP_RIGHTS rights;
    // The kernel sets AT_SECURE whenever the exec gave the process more than
    // its user has; sudo leaves the invoking user's id in SUDO_UID. Root
    // that ran sudo itself ("0") has nobody else's rights to exceed.
    const char* sudoUid = std::getenv("SUDO_UID");
    if (getauxval(AT_SECURE) != 0) {
        rights.kind = RIGHTS_SECURE_EXEC;
    } else if (geteuid() == 0 && sudoUid != nullptr && std::strcmp(sudoUid, "0") != 0) {
        rights.kind = RIGHTS_SUDO;
    } else {
        rights.userSettings = UserSettingsPath();
    }
    return rights;
}

std::string UserSettingsPath() {
    constexpr const char* NAME = "/karvo-scan/karvo-scan.conf";
    // A relative XDG_CONFIG_HOME is to be ignored, as the XDG rules say.
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/') {
        return config + std::string(NAME);
    }
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') {
        const passwd* user = getpwuid(getuid());
        home = user != nullptr ? user->pw_dir : nullptr;
    }
    return home != nullptr && home[0] == '/' ? home + std::string("/.config") + NAME : "";
}

int ReadSiteSettings(const std::string& path, SITE_SETTINGS* site, std::string* message, const SETTINGS_READ& how) {
    *site = SITE_SETTINGS{};
    const SETTINGS_OWNER owner = how.owner;
    // No link is followed: whoever may change a link's target would decide,
    // and a link planted in another user's folder could point a start of
    // root's at a file of root's. A FIFO put there cannot hold the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        // The user's folders may be closed to this start (a HOME kept
        // from another user): a file that cannot be reached is none.
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        const bool unreachable = owner == OWNER_USER_OR_ROOT && error == EACCES && access(folder.c_str(), X_OK) != 0;
        switch (unreachable ? ENOENT : error) {
        case ENOENT:
        case ENOTDIR:
            return STARTUP_OK;  // no settings: the defaults
        case EACCES:
            return Refuse(path, std::string(std::strerror(error)) +
                                    (owner == OWNER_ROOT
                                         ? "; every user of the program must be able to read it: chmod 644 "
                                         : "; make it readable for you: chmod 644 ") +
                                    path,
                          message);
        case ELOOP:
            return Refuse(path, "it is a symbolic link; it must be a file of its own", message);
        default:
            return Refuse(path, std::strerror(error), message);
        }
    }
    std::string text;
    uid_t fileOwner = 0;
    const int result = ReadOwnedText(fd, path, owner, &text, &fileOwner, message);
    close(fd);
    return result == STARTUP_OK ? ParseSettings(path, text, how, fileOwner == how.startUser, site, message) : result;
}

namespace {

// The ways to reach the card, as the allow check tells them apart by name
// alone (nothing is opened before the check).
enum PORT_KIND {
    PORT_KIND_SIM,          // the simulated card: needs no rights
    PORT_KIND_DIRECT,       // ioperm for exactly the card's four ports
    PORT_KIND_KERNEL_FILE,  // /dev/port: every I/O port of the machine
    PORT_KIND_COMEDI,       // a Comedi device: needs no rights of its own
    PORT_KIND_OTHER_FILE,   // any other file
};

PORT_KIND KindOfPort(const std::string& port) {
    if (port == "sim") {
        return PORT_KIND_SIM;
    }
    if (port == "direct") {
        return PORT_KIND_DIRECT;
    }
    if (IsComediPortForm(port)) {
        return PORT_KIND_COMEDI;
    }
    return port == PORT_FILE ? PORT_KIND_KERNEL_FILE : PORT_KIND_OTHER_FILE;
}

const char* const KERNEL_FILE_REFUSED =
    "/dev/port would keep every I/O port of the machine open in a process that its user controls; "
    "direct reaches only the card's four ports";

// The options under raised rights, once the machine's settings are taken:
// whether the port and base stay within what the administrator set up.
// A transport of its own (one that needs no rights) is allowed only as the
// machine's settings name it, and gets its own row here.
int CheckRaisedRights(const STARTUP_OPTIONS& options, bool baseGiven, const SITE_SETTINGS& site,
                      const STARTUP_RIGHTS& rights, std::string* message) {
    if (site.port == PORT_FILE) {
        return Refuse(rights.siteSettings, "line " + std::to_string(site.portLine) +
                                               ": port /dev/port is refused under raised rights: " +
                                               KERNEL_FILE_REFUSED + "; the administrator writes port = direct",
                      message);
    }
    bool portAllowed = false;
    const bool noCard = site.port == "sim";  // the administrator set up no card
    switch (KindOfPort(options.port)) {
    case PORT_KIND_SIM:
        return STARTUP_OK;
    case PORT_KIND_DIRECT:
        portAllowed = site.port.empty() || site.port == "direct";
        break;
    case PORT_KIND_KERNEL_FILE:
        *message = "--port " + QuotedName(options.port) + " is refused: the program runs " + RaisedBy(rights.kind) +
                   ", and " + KERNEL_FILE_REFUSED + ": use --port direct, or --port sim";
        return STARTUP_BAD_OPTION;
    case PORT_KIND_COMEDI:
        // Only in the very form the administrator wrote: another device or
        // subdevice may be another machine's card.
        portAllowed = options.port == site.port;
        break;
    case PORT_KIND_OTHER_FILE:
        break;
    }
    const bool baseAllowed = !baseGiven || options.base == site.base;
    if (portAllowed && baseAllowed) {
        return STARTUP_OK;
    }
    const std::string asked = !portAllowed ? "--port " + QuotedName(options.port) : "--base " + Hex(options.base);
    if (noCard) {
        *message = asked + " is refused: the program runs " + RaisedBy(rights.kind) + ", and the administrator set "
                   "up no card (port = sim in " + QuotedName(rights.siteSettings) + "): use --port sim";
        return STARTUP_BAD_OPTION;
    }
    *message = asked + " is refused: the program runs " + RaisedBy(rights.kind) +
               ", so it reaches only the card the administrator set up: --port " +
               (site.port.empty() ? std::string("direct") : site.port) + " with --base " +
               Hex(site.base) + ", or --port sim; the administrator sets them in " + QuotedName(rights.siteSettings);
    return STARTUP_BAD_OPTION;
}

}  // namespace

int ApplySiteSettings(STARTUP_OPTIONS* options, bool portGiven, bool baseGiven, const STARTUP_RIGHTS& rights,
                      std::string* message) {
    // Help opens nothing; the simulated card named on the command line needs no rights.
    if (options->help || (portGiven && options->port == "sim" && (baseGiven || rights.kind != RIGHTS_OWN))) {
        return STARTUP_OK;
    }
    const bool raised = rights.kind != RIGHTS_OWN;
    // Whose start it is: the user who ran sudo or started a privileged
    // copy, else this process's own user. Without one under raised rights,
    // no file counts as that user's.
    SETTINGS_READ how;
    gid_t group = 0;
    if (!InvokingUser(&how.startUser, &group)) {
        how.startUser = raised ? static_cast<uid_t>(-1) : getuid();
    }
    // With the user's own rights the files are defaults, and what the
    // command line gives is not looked for in them. Under raised rights the
    // machine's file is the administrator's word and must hold as a whole.
    how.portGiven = portGiven && !raised;
    how.baseGiven = baseGiven && !raised;
    SITE_SETTINGS machine;
    int read = ReadSiteSettings(rights.siteSettings, &machine, message, how);
    if (read != STARTUP_OK) {
        return read;
    }
    // The user's own choice wins over the machine's default; with raised
    // rights the user's file is never read.
    SITE_SETTINGS user;
    if (!raised && !rights.userSettings.empty()) {
        how.owner = OWNER_USER_OR_ROOT;
        how.anyPort = true;
        read = ReadSiteSettings(rights.userSettings, &user, message, how);
        if (read != STARTUP_OK) {
            return read;
        }
    }
    if (!portGiven && (!user.port.empty() || !machine.port.empty())) {
        const bool users = !user.port.empty();
        options->port = users ? user.port : machine.port;
        options->portSource = users ? SettingSource(rights.userSettings, user.portLine)
                                    : SettingSource(rights.siteSettings, machine.portLine);
    }
    if (!baseGiven && (user.baseSet || machine.baseSet)) {
        options->base = user.baseSet ? user.base : machine.base;
        options->baseSource = user.baseSet ? SettingSource(rights.userSettings, user.baseLine)
                                           : SettingSource(rights.siteSettings, machine.baseLine);
    }
    return raised ? CheckRaisedRights(*options, baseGiven, machine, rights, message) : STARTUP_OK;
}

// The settings file of a privileged install and the check of the options
// against it. The check runs before anything is opened, so a refused
// option never reaches a port or a file with the raised rights.
#include "platform/startup/site.h"

#include <fcntl.h>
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

// Only root may have written what the file says: another owner, or write
// permission for a group or everyone, would let that user widen the rights.
int CheckOwner(const std::string& path, const struct stat& info, std::string* message) {
    const std::string remedy = "; the administrator makes it root's alone: chown root:root " + path +
                               " && chmod 644 " + path;
    if (!S_ISREG(info.st_mode)) {
        return Refuse(path, "it is not a regular file", message);
    }
    if (info.st_uid != 0) {
        return Refuse(path, "it belongs to user " + std::to_string(info.st_uid) + ", not root" + remedy,
                      message);
    }
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return Refuse(path, "its group or others may write to it" + remedy, message);
    }
    return STARTUP_OK;
}

// The whole text of the open settings file, once it proved to be root's.
int ReadOwnedText(int fd, const std::string& path, std::string* text, std::string* message) {
    struct stat info {};
    if (fstat(fd, &info) != 0) {
        return Refuse(path, std::strerror(errno), message);
    }
    const int owner = CheckOwner(path, info, message);
    if (owner != STARTUP_OK) {
        return owner;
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

// "key = value" lines, "#" to the end of a line is a comment.
int ParseSettings(const std::string& path, const std::string& text, SITE_SETTINGS* site,
                  std::string* message) {
    bool baseSeen = false;
    bool portSeen = false;
    size_t lineNumber = 0;
    for (size_t at = 0; at < text.size();) {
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
            return Refuse(path, where + QuotedName(line) + " is not \"name = value\"", message);
        }
        const std::string key = Trim(line.substr(0, equals));
        const std::string value = Trim(line.substr(equals + 1));
        if (key == "base") {
            if (baseSeen || !ParseBaseAddress(value, &site->base)) {
                return Refuse(path, where + (baseSeen ? "base is set twice" :
                              "base " + QuotedName(value) + " is not a hexadecimal address up to 0xfffc"),
                              message);
            }
            baseSeen = true;
        } else if (key == "port") {
            COMEDI_PORT_FORM comedi;
            if (portSeen || (value != "direct" && value != PORT_FILE && !ParseComediPortForm(value, &comedi))) {
                return Refuse(path, where + (portSeen ? "port is set twice" :
                              "port " + QuotedName(value) + " is none of direct, /dev/port, comedi, "
                              "comedi:/dev/comediN and comedi:/dev/comediN:SUBDEVICE"), message);
            }
            site->port = value;
            portSeen = true;
        } else {
            return Refuse(path, where + "unknown setting " + QuotedName(key) + "; known: base, port", message);
        }
    }
    return STARTUP_OK;
}

std::string RaisedBy(STARTUP_RIGHTS_KIND kind) {
    return kind == RIGHTS_SUDO ? "as root through sudo"
                               : "with raised rights (file capabilities, set-user-ID or set-group-ID)";
}

}  // namespace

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
    }
    return rights;
}

int ReadSiteSettings(const std::string& path, SITE_SETTINGS* site, std::string* message) {
    *site = SITE_SETTINGS{};
    // No link is followed (whoever may change the link's target would
    // decide), and a FIFO put there cannot hold the start.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        switch (error) {
        case ENOENT:
            return STARTUP_OK;  // no settings: the defaults
        case EACCES:
            return Refuse(path, std::string(std::strerror(error)) +
                                    "; every user of the program must be able to read it: chmod 644 " + path,
                          message);
        case ELOOP:
            return Refuse(path, "it is a symbolic link; it must be a file of its own", message);
        default:
            return Refuse(path, std::strerror(error), message);
        }
    }
    std::string text;
    const int result = ReadOwnedText(fd, path, &text, message);
    close(fd);
    return result == STARTUP_OK ? ParseSettings(path, text, site, message) : result;
}

int ApplySiteSettings(STARTUP_OPTIONS* options, bool baseGiven, const STARTUP_RIGHTS& rights,
                      std::string* message) {
    // The simulated card needs no rights, and help opens nothing.
    if (rights.kind == RIGHTS_OWN || options->port == "sim" || options->help) {
        return STARTUP_OK;
    }
    SITE_SETTINGS site;
    const int read = ReadSiteSettings(rights.siteSettings, &site, message);
    if (read != STARTUP_OK) {
        return read;
    }
    const bool portAllowed = site.port.empty() ? options->port == "direct" || options->port == PORT_FILE
                                               : options->port == site.port;
    const bool baseAllowed = !baseGiven || options->base == site.base;
    if (portAllowed && baseAllowed) {
        options->base = site.base;
        return STARTUP_OK;
    }
    const std::string asked = !portAllowed ? "--port " + QuotedName(options->port)
                                           : "--base " + Hex(options->base);
    const std::string ports = site.port.empty() ? "direct or /dev/port" : site.port;
    *message = asked + " is refused: the program runs " + RaisedBy(rights.kind) +
               ", so it reaches only the card the administrator set up: --port " + ports + " with --base " +
               Hex(site.base) + ", or --port sim; the administrator sets them in " +
               QuotedName(rights.siteSettings);
    return STARTUP_BAD_OPTION;
}

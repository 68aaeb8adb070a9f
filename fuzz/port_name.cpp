// A name of the way to the card as --port and the settings give it: the
// Comedi forms with their device and subdevice, descriptor names as the
// trace takes them, and the quoting of any of them in a message. Input:
// the name.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/port/comedi_map.h"
#include "platform/port/port_trace.h"
#include "program/startup.h"
#include "platform/text/quote.h"

namespace {

constexpr unsigned SUBDEVICE_MAX = 255;  // as the form allows

// The form written back as --port takes it.
std::string ComediFormText(const COMEDI_PORT_FORM& form) {
    std::string text = "comedi";
    if (!form.device.empty()) {
        text += ":" + form.device;
    }
    if (form.subdeviceGiven) {
        text += ":" + std::to_string(form.subdevice);
    }
    return text;
}

void CheckComediForm(const std::string& name) {
    COMEDI_PORT_FORM form;
    if (!ParseComediPortForm(name, &form)) {
        return;
    }
    if (!IsComediPortForm(name) || (!form.device.empty() && form.device[0] != '/') ||
        form.subdevice > SUBDEVICE_MAX || (form.subdeviceGiven && form.device.empty())) {
        Finding("a Comedi form that names no absolute device or a subdevice past 255");
    }
    COMEDI_PORT_FORM again;
    if (!ParseComediPortForm(ComediFormText(form), &again) || again.device != form.device ||
        again.subdevice != form.subdevice || again.subdeviceGiven != form.subdeviceGiven) {
        Finding("a Comedi form that reads otherwise when written back");
    }
}

void CheckQuoted(const std::string& name) {
    const std::string quoted = QuotedName(name);
    CheckMessageLine(quoted);
    CheckMessageLine("karvo: " + ShownName(name));
    if (quoted.size() < 2 || quoted[0] != '"') {
        Finding("a quoted name that does not begin with its quote");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string name(reinterpret_cast<const char*>(data), size);
    const bool acceptable = AcceptablePortForm(name);
    if (acceptable == name.empty() && (name.empty() || !IsComediPortForm(name))) {
        Finding("an empty port accepted, or a port file's name refused");
    }
    CheckComediForm(name);
    const int fd = PortTraceDescriptor(name);
    if (fd < -1 || (fd >= 0 && name.rfind("/dev/", 0) != 0 && name.rfind("/proc/self/fd/", 0) != 0)) {
        Finding("a descriptor named by a path that names none");
    }
    CheckQuoted(name);
    return 0;
}

// The module table: each registered MODULE_RESOURCES gets an instance
// handle, and dialogs and menus are found in it by name, ignoring case as
// the system's resource names do.
#include <QString>
#include <vector>

#include "platform/win/resource.h"

namespace {

constexpr uintptr_t HINSTANCE_FIRST = 0x50000;  // apart from windows, GDI objects and memory

std::vector<const MODULE_RESOURCES*>& Modules() {
    static auto* modules = new std::vector<const MODULE_RESOURCES*>;
    return *modules;
}

const MODULE_RESOURCES* ModuleOf(HINSTANCE hInstance) {
    const auto value = reinterpret_cast<uintptr_t>(hInstance);
    if (value < HINSTANCE_FIRST || value >= HINSTANCE_FIRST + Modules().size()) return nullptr;
    return Modules()[value - HINSTANCE_FIRST];
}

bool SameName(LPCSTR a, LPCSTR b) {
    return a && b && QString::compare(QString::fromUtf8(a), QString::fromUtf8(b), Qt::CaseInsensitive) == 0;
}

}  // namespace

HINSTANCE RegisterModule(const MODULE_RESOURCES* resources) {
    if (!resources) return nullptr;
    size_t index = 0;
    while (index < Modules().size() && Modules()[index] != resources) ++index;
    if (index == Modules().size()) Modules().push_back(resources);
    return reinterpret_cast<HINSTANCE>(HINSTANCE_FIRST + index);
}

const DIALOG_TEMPLATE* FindDialogTemplate(HINSTANCE hInstance, LPCSTR name) {
    const MODULE_RESOURCES* module = ModuleOf(hInstance);
    if (!module) return nullptr;
    for (int i = 0; i < module->dialogCount; ++i) {
        if (module->dialogs[i] && SameName(module->dialogs[i]->name, name)) return module->dialogs[i];
    }
    return nullptr;
}

const MENU_TEMPLATE* FindMenuTemplate(HINSTANCE hInstance, LPCSTR name) {
    const MODULE_RESOURCES* module = ModuleOf(hInstance);
    if (!module) return nullptr;
    for (int i = 0; i < module->menuCount; ++i) {
        if (module->menus[i] && SameName(module->menus[i]->name, name)) return module->menus[i];
    }
    return nullptr;
}

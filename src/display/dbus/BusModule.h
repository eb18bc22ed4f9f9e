#pragma once

#include <string>

#include "display/DisplayCalls.h"

namespace kelvara {

// A symbol of the D-Bus module (kelvara-dbus.so), which is loaded at the
// first ask; null, with the reason, when the module or the symbol is missing.
void* BusModuleSymbol(const char* name, std::string& error);

// colord's default profile of a monitor, asked through the module only
// where colord runs.
extern const ColorManagementCalls colordColorManagement;

}  // namespace kelvara

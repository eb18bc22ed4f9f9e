#pragma once

#include <string>

namespace kelvara {

// A symbol of the D-Bus module (kelvara-dbus.so), which is loaded at the
// first ask; null, with the reason, when the module or the symbol is missing.
void* BusModuleSymbol(const char* name, std::string& error);

}  // namespace kelvara

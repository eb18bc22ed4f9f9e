#pragma once

#include <string>

namespace kelvara {

// Loads one of the tool's modules: beside the tool in a build tree, under
// the library folder once installed. Null, with the loader's error, when
// neither loads.
void* OpenToolModule(const char* fileName, std::string& error);

}  // namespace kelvara

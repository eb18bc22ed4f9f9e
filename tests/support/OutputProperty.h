#pragma once

// The tests' own RandR client for output properties, on a fresh connection to
// this process's display each time; it shares no code with kelvara. Throws
// when the server cannot be reached or refuses.
#include <cstdint>
#include <string>
#include <vector>

namespace kelvara::support {

// Replaces the property `property` of the output `output` (created where it
// is not there) with `bytes` in the given format: 8 bits a unit, or 32.
void SetOutputProperty(const std::string& output, const std::string& property, const std::vector<unsigned char>& bytes,
                       int format = 8);
// Removes it; an output without it stays as it is.
void DeleteOutputProperty(const std::string& output, const std::string& property);

// The bytes of a property of 8-bit units on the output, or on the root
// window; false when it is not there.
bool GetOutputProperty(const std::string& output, const std::string& property, std::vector<unsigned char>& bytes);
bool GetRootProperty(const std::string& property, std::vector<unsigned char>& bytes);

}  // namespace kelvara::support

#pragma once

namespace kelvara {

// The project's version, and the revision of the checkout that the build was
// configured from ("" when it was not configured from one).
extern const char* const kVersion;
extern const char* const kRevision;

}  // namespace kelvara

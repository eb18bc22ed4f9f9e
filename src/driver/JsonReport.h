#pragma once

// The documents of /JSON: one JSON object on one line, for scripts.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/NarrowText.h"
#include "display/Monitors.h"
#include "driver/Check.h"

namespace kelvara {

// {"monitors":[{"number":1,"name":...,"x":...,"y":...,"width":...,"height":...,
// "gammaSize":256 or null,"primary":true,"marks":["hdr"]},...]}
std::string MonitorsDocument(const std::vector<ListedMonitor>& monitors);

// {"file":...,"monitor":... or null,"agrees":true,"tolerance":257}; when they
// differ also "firstDifference" and "largestDifference", each
// {"plane":"red","entry":3,"device":...,"file":...,"apart":...}; when the
// check could not compare, "error" with the line that says why.
std::string CheckDocument(const CheckOutcome& outcome, const NarrowText& fileName,
                          const std::optional<NarrowText>& monitorName, std::string_view error);

// {"error":...}: a run that ended before its document.
std::string ErrorDocument(std::string_view error);

}  // namespace kelvara

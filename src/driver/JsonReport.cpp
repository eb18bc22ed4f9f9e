#include "driver/JsonReport.h"

#include "common/JsonText.h"

namespace kelvara {

namespace {

std::string Field(std::string_view name, const std::string& value) { return JsonString(name) + ":" + value; }

std::string Number(int value) { return std::to_string(value); }

std::string Boolean(bool value) { return value ? "true" : "false"; }

std::string DifferenceObject(const CheckOutcome& outcome, const RampDifference& difference)
{
    const auto entry = static_cast<std::size_t>(difference.entry);
    return "{" + Field("plane", JsonString(PlaneName(difference.plane))) + "," +
           Field("entry", Number(difference.entry)) + "," +
           Field("device", Number(PlaneOf(outcome.screenRamp, difference.plane)[entry])) + "," +
           Field("file", Number(PlaneOf(outcome.fileRamp, difference.plane)[entry])) + "," +
           Field("apart", Number(difference.amount)) + "}";
}

}  // namespace

std::string MonitorsDocument(const std::vector<ListedMonitor>& monitors)
{
    std::string list;
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const MonitorInfo& monitor = monitors[i].monitor;
        std::string marks;
        for (const std::string_view mark : monitors[i].marks) {
            marks += (marks.empty() ? "" : ",") + JsonString(mark);
        }
        list += std::string(i == 0 ? "" : ",") + "{" + Field("number", Number(static_cast<int>(i) + 1)) + "," +
                Field("name", JsonString(monitor.name)) + "," + Field("x", Number(monitor.x)) + "," +
                Field("y", Number(monitor.y)) + "," + Field("width", Number(monitor.width)) + "," +
                Field("height", Number(monitor.height)) + "," +
                Field("gammaSize", monitor.gammaSize >= 0 ? Number(monitor.gammaSize) : "null") + "," +
                Field("primary", Boolean(monitor.primary)) + "," + Field("marks", "[" + marks + "]") + "}";
    }
    return "{" + Field("monitors", "[" + list + "]") + "}\n";
}

std::string CheckDocument(const CheckOutcome& outcome, const NarrowText& fileName,
                          const std::optional<NarrowText>& monitorName, std::string_view error)
{
    std::string document = "{" + Field("file", JsonString(fileName)) + "," +
                           Field("monitor", monitorName ? JsonString(*monitorName) : "null");
    if (outcome.status == 1) {
        return document + "," + Field("error", JsonString(error)) + "}\n";
    }
    document += "," + Field("agrees", Boolean(outcome.status == 0)) + "," +
                Field("tolerance", Number(kReadBackTolerance));
    if (outcome.status == 2) {
        document += "," + Field("firstDifference",
                                DifferenceObject(outcome, FirstDifference(outcome.screenRamp, outcome.fileRamp))) +
                    "," + Field("largestDifference",
                                DifferenceObject(outcome, LargestDifference(outcome.screenRamp, outcome.fileRamp)));
    }
    return document + "}\n";
}

std::string ErrorDocument(std::string_view error) { return "{" + Field("error", JsonString(error)) + "}\n"; }

}  // namespace kelvara

#include "driver/JsonReport.h"

#include <utility>

#include "common/JsonText.h"

namespace kelvara {

namespace {

// An object's members one after the other; appended in place, as a string
// built by operator+ from the front makes GCC 12 warn of overlapping copies.
class JsonObject {
public:
    JsonObject& Add(std::string_view name, std::string_view value)
    {
        text_ += text_.empty() ? '{' : ',';
        text_ += JsonString(name);
        text_ += ':';
        text_ += value;
        return *this;
    }
    JsonObject& AddNumber(std::string_view name, int value) { return Add(name, std::to_string(value)); }
    JsonObject& AddBoolean(std::string_view name, bool value) { return Add(name, value ? "true" : "false"); }
    std::string Close()
    {
        text_ += text_.empty() ? "{}" : "}";
        return std::move(text_);
    }

private:
    std::string text_;
};

std::string DifferenceObject(const CheckOutcome& outcome, const RampDifference& difference)
{
    const auto entry = static_cast<std::size_t>(difference.entry);
    return JsonObject()
        .Add("plane", JsonString(PlaneName(difference.plane)))
        .AddNumber("entry", difference.entry)
        .AddNumber("device", int{PlaneOf(outcome.screenRamp, difference.plane)[entry]})
        .AddNumber("file", int{PlaneOf(outcome.fileRamp, difference.plane)[entry]})
        .AddNumber("apart", difference.amount)
        .Close();
}

}  // namespace

std::string MonitorsDocument(const std::vector<ListedMonitor>& monitors)
{
    std::string list = "[";
    int number = 0;
    for (const auto& [monitor, marks] : monitors) {
        std::string markList = "[";
        for (const std::string_view mark : marks) {
            markList += markList.size() > 1 ? "," : "";
            markList += JsonString(mark);
        }
        markList += ']';
        list += number > 0 ? "," : "";
        list += JsonObject()
                    .AddNumber("number", ++number)
                    .Add("name", JsonString(monitor.name))
                    .AddNumber("x", monitor.x)
                    .AddNumber("y", monitor.y)
                    .AddNumber("width", monitor.width)
                    .AddNumber("height", monitor.height)
                    .Add("gammaSize", monitor.gammaSize >= 0 ? std::to_string(monitor.gammaSize) : "null")
                    .AddBoolean("primary", monitor.primary)
                    .Add("marks", markList)
                    .Close();
    }
    list += ']';
    return JsonObject().Add("monitors", list).Close() + '\n';
}

std::string CheckDocument(const CheckOutcome& outcome, const NarrowText& fileName,
                          const std::optional<NarrowText>& monitorName, std::string_view error)
{
    JsonObject document;
    document.Add("file", JsonString(fileName)).Add("monitor", monitorName ? JsonString(*monitorName) : "null");
    if (outcome.status == 1) {
        return document.Add("error", JsonString(error)).Close() + '\n';
    }
    document.AddBoolean("agrees", outcome.status == 0).AddNumber("tolerance", kReadBackTolerance);
    if (outcome.status == 2) {
        document.Add("firstDifference", DifferenceObject(outcome, FirstDifference(outcome.screenRamp, outcome.fileRamp)))
            .Add("largestDifference",
                 DifferenceObject(outcome, LargestDifference(outcome.screenRamp, outcome.fileRamp)));
    }
    return document.Close() + '\n';
}

std::string ErrorDocument(std::string_view error) { return JsonObject().Add("error", JsonString(error)).Close() + '\n'; }

}  // namespace kelvara

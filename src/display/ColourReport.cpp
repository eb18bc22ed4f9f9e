#include "display/ColourReport.h"

#include <string>

#include "common/Console.h"

namespace kelvara {

namespace {

constexpr std::uint32_t kDefaultCmm = 0;

}  // namespace

std::optional<NarrowText> ProfileFileName(const ScreenContext& screen, const ColorManagementCalls* colorManagement)
{
    const DisplayCalls& display = screen.display();
    const ColorSpaceHandle colorSpace = display.GetColorSpace(screen.handle());
    std::u16string lcsFilename;
    if (display.GetLogColorSpaceW(colorSpace, lcsFilename)) {
        return ToNarrowText(lcsFilename);
    }
    NarrowText monitorName;
    NarrowText fileName;
    if (colorManagement != nullptr && display.GetMonitorName(screen.handle(), monitorName) &&
        colorManagement->DefaultProfileFile(monitorName, fileName)) {
        return fileName;
    }
    return std::nullopt;
}

void ReportCmmSelection(const DisplayCalls& display)
{
    if (display.SelectCMM(kDefaultCmm) == 1) {
        PrintReport("CMM used!\r\n");
    }
}

void ReportIcmMode(const ScreenContext& screen)
{
    screen.display().SetICMMode(screen.handle(), ICM_ON);
    if (screen.display().SetICMMode(screen.handle(), ICM_QUERY) == ICM_ON) {
        PrintReport("ICM mode = ON \r\n");
    } else {
        PrintReport("ICM mode = OFF \r\n");
    }
}

}  // namespace kelvara

// kelvara-test-x-properties, the tests' own X client for the suites in
// Python and shell, which have none:
//   read OUTPUT ROOT_PROPERTY FOLDER: writes the bytes of the output's
//     _ICC_PROFILE to FOLDER/output.icc and of the root window's
//     ROOT_PROPERTY to FOLDER/root.icc, each where it is there;
//   set OUTPUT PROPERTY FILE: makes FILE's bytes the output's property (as
//     a driver sets EDID from the monitor).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/OutputProperty.h"

namespace {

void Write(const std::string& file, const std::vector<unsigned char>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::vector<unsigned char> Read(const std::string& file)
{
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 5 ? argv[1] : "";
    if (mode == "read") {
        const std::string folder = argv[4];
        std::vector<unsigned char> bytes;
        if (kelvara::support::GetOutputProperty(argv[2], "_ICC_PROFILE", bytes)) {
            Write(folder + "/output.icc", bytes);
        }
        if (kelvara::support::GetRootProperty(argv[3], bytes)) {
            Write(folder + "/root.icc", bytes);
        }
        return 0;
    }
    if (mode == "set") {
        kelvara::support::SetOutputProperty(argv[2], argv[3], Read(argv[4]));
        return 0;
    }
    std::fprintf(stderr, "usage: kelvara-test-x-properties read OUTPUT ROOT_PROPERTY FOLDER\n"
                         "       kelvara-test-x-properties set OUTPUT PROPERTY FILE\n");
    return 2;
}

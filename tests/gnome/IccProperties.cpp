// kelvara-test-icc-properties OUTPUT ROOT_PROPERTY FOLDER: writes the bytes
// of the output's _ICC_PROFILE to FOLDER/output.icc and of the root window's
// ROOT_PROPERTY to FOLDER/root.icc, each where it is there, through the
// tests' own X client; for the Python suites, which have none.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "support/OutputProperty.h"

namespace {

void Write(const std::string& file, const std::vector<unsigned char>& bytes)
{
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: kelvara-test-icc-properties OUTPUT ROOT_PROPERTY FOLDER\n");
        return 2;
    }
    const std::string folder = argv[3];
    std::vector<unsigned char> bytes;
    if (kelvara::support::GetOutputProperty(argv[1], "_ICC_PROFILE", bytes)) {
        Write(folder + "/output.icc", bytes);
    }
    if (kelvara::support::GetRootProperty(argv[2], bytes)) {
        Write(folder + "/root.icc", bytes);
    }
    return 0;
}

#include "ramp/FileErrors.h"

#include <cstdio>
#include <string>

#include "common/GammaRamp.h"

namespace kelvara {

namespace {

// The folder part of a name, its separator kept, so that the folder itself is
// named (a drive's root on Windows, "/" on POSIX); "" for a name without one.
std::string FolderPartOf(const FileCalls& files, const NarrowText& fileName)
{
    const std::size_t nameStart = fileName.find_last_of(files.folderSeparators);
    return nameStart == NarrowText::npos ? std::string() : fileName.substr(0, nameStart + 1);
}

bool FolderIsThere(const FileCalls& files, const std::string& folderPart)
{
    const std::uint32_t attributes = files.GetFileAttributesW(folderPart.empty() ? "." : folderPart);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The folder as a user names it: without its last separator unless that is all of it.
std::string ShownFolder(const std::string& folderPart)
{
    if (folderPart.empty()) {
        return "the current folder";
    }
    const std::string folder = folderPart.size() > 1 ? folderPart.substr(0, folderPart.size() - 1) : folderPart;
    return "the folder '" + folder + "'";
}

// Whose permission is missing: the folder's for a new file, the file's when
// it is there, and a folder on the way to it when not even that can be seen.
std::string DeniedCause(const FileCalls& files, FileStep step, const NarrowText& fileName, const char* kind)
{
    const std::string folderPart = FolderPartOf(files, fileName);
    switch (step) {
    case FileStep::OpenDump:
        return "no permission to write to this file";
    case FileStep::CreateNew:
        return "no permission to create a file in " + ShownFolder(folderPart) +
               ", where a save writes the new " + kind + " before it replaces the old one";
    case FileStep::Replace:
        return "no permission to replace this file";
    case FileStep::OpenRead:
        break;
    }
    if (files.GetFileAttributesW(fileName) != INVALID_FILE_ATTRIBUTES) {
        return "no permission to read this file";
    }
    return "no permission to reach this file through " + ShownFolder(folderPart);
}

// A folder that is there and still gives no new file takes none: /proc, /sys.
std::string MissingCause(const FileCalls& files, FileStep step, const NarrowText& fileName, const char* kind)
{
    const std::string folderPart = FolderPartOf(files, fileName);
    if (!FolderIsThere(files, folderPart)) {
        return ShownFolder(folderPart) + " does not exist";
    }
    if (step == FileStep::CreateNew) {
        return ShownFolder(folderPart) + " takes no new files, and a save writes the new " + kind +
               " there before it replaces the old one";
    }
    return "no such file";
}

}  // namespace

void ExplainFileError(const FileCalls& files, FileStep step, const NarrowText& fileName, int error, const char* kind)
{
    std::string cause;
    switch (files.KindOfError(error)) {
    case FileErrorKind::Held:
        cause = "another program holds this file; try again once it has let go of it";
        break;
    case FileErrorKind::Denied:
        cause = DeniedCause(files, step, fileName, kind);
        break;
    case FileErrorKind::Full:
        cause = "the disk or your quota is full";
        break;
    case FileErrorKind::Missing:
        cause = MissingCause(files, step, fileName, kind);
        break;
    case FileErrorKind::ReadOnly:
        cause = "the file system is read-only";
        break;
    case FileErrorKind::Loop:
        cause = "the name leads through too many symbolic links, or a loop of them";
        break;
    case FileErrorKind::BadName:
        cause = "the file system takes no such name: it is too long, or holds a character that names cannot hold";
        break;
    case FileErrorKind::Device:
        cause = "the name is a device's (such as CON, NUL, COM1 or LPT1), not a file's";
        break;
    case FileErrorKind::Other:
    case FileErrorKind::Reported:
    case FileErrorKind::Exists:
        return;
    }
    std::fprintf(stderr, "kelvara: %s: %s\n", fileName.c_str(), cause.c_str());
}

void ExplainNotADump(const NarrowText& fileName, std::size_t size, bool more)
{
    std::fprintf(stderr,
                 "kelvara: %s: %s%llu bytes, not a dump's %d; ICC profiles with a vcgt tag and ArgyllCMS .cal files "
                 "are taken as well\n",
                 fileName.c_str(), more ? "more than " : "", static_cast<unsigned long long>(size),
                 static_cast<int>(kDumpFileBytes));
}

}  // namespace kelvara

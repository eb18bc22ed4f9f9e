#include "ramp/DumpFile.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/Console.h"
#include "ramp/CalibrationFile.h"
#include "ramp/FileErrors.h"
#include "ramp/RampRefusals.h"

namespace kelvara {

namespace {

// An open file, closed on every way out unless closed before.
class OpenFile {
public:
    OpenFile(const FileCalls& files, FileHandle handle) : files_(files), handle_(handle) {}
    ~OpenFile() { Close(); }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    FileHandle handle() const { return handle_; }
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    void Close()
    {
        if (valid()) {
            files_.CloseHandle(handle_);
            handle_ = INVALID_HANDLE_VALUE;
        }
    }

private:
    const FileCalls& files_;
    FileHandle handle_;
};

// A save's new file beside the dump, in `folder` where the platform opens
// folders: removed on every way out unless it was moved over the dump.
class TempFile {
public:
    TempFile(const FileCalls& files, NarrowText name, FileHandle handle, FileHandle folder)
        : files_(files), name_(std::move(name)), file_(files, handle), folder_(folder), created_(file_.valid())
    {
    }
    ~TempFile()
    {
        file_.Close();
        if (created_ && !moved_) {
            files_.DeleteFileW(name_, folder_);
        }
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    OpenFile& file() { return file_; }
    bool MoveOver(const NarrowText& dumpFileName)
    {
        moved_ =
            files_.MoveFileExW(name_, dumpFileName, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH, folder_);
        return moved_;
    }
    // Without MOVEFILE_REPLACE_EXISTING: fails where `fileName` names a file.
    bool MoveToNewName(const NarrowText& fileName)
    {
        moved_ = files_.MoveFileExW(name_, fileName, MOVEFILE_WRITE_THROUGH, folder_);
        return moved_;
    }

private:
    const FileCalls& files_;
    NarrowText name_;
    OpenFile file_;
    FileHandle folder_;
    bool created_;
    bool moved_ = false;
};

// `kind` names the file: "dump", or "profile" for /EXPORT's.
void PrintNotARegularFile(const char* kind = "dump")
{
    PrintOutcome("Not a regular file: a %s file cannot be a folder, a device, a pipe or a socket!\r\n", kind);
}

// Refuses a folder or device by its name alone, before anything is opened.
bool NamesNoRegularFile(std::uint32_t attributes)
{
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE));
}

// The attributes that a user gives a file. The new file takes them from the
// old dump as its template on Windows, but Wine ignores the template, so they
// are set once more after the move; archive marks the new content as not yet
// backed up, as Windows marks every written file.
constexpr std::uint32_t kKeptAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

void KeepAttributes(const FileCalls& files, const NarrowText& dumpFileName, std::uint32_t attributes)
{
    if (!files.SetFileAttributesW(dumpFileName, (attributes & kKeptAttributes) | FILE_ATTRIBUTE_ARCHIVE)) {
        std::fprintf(stderr, "kelvara: %s: the new dump did not take the old one's attributes (error %d)\n",
                     dumpFileName.c_str(), files.GetLastError());
    }
}

// A write that falls short without failing has no code of its own: `error` is 0 then.
bool WriteContent(const FileCalls& files, FileHandle file, std::span<const unsigned char> content, int& error)
{
    const auto size = static_cast<std::uint32_t>(content.size());
    std::uint32_t written = 0;
    const bool wrote = files.WriteFile(file, content.data(), size, written);
    error = wrote ? 0 : files.GetLastError();
    return wrote && written == size;
}

// A save whose new file did not reach the dump, and why.
FileOutcome ReplaceFailed(const FileCalls& files, const NarrowText& dumpFileName, int error, const char* kind)
{
    PrintOutcome("Error write to file!\r\n");
    ExplainFileError(files, FileStep::Replace, dumpFileName, error, kind);
    return FileOutcome::Failed;
}

// A file's own name, without its folder, may hold this many bytes on the usual file systems.
constexpr std::size_t kLongestNamePart = 255;

// ".<dump's name>.kelvara-XXXXXX.tmp" in the dump's folder: never the dump's
// own name, and recognisably ours when a killed run leaves it behind. A dump
// name too long for that is left out: ".kelvara-XXXXXX.tmp".
NarrowText TempFileName(std::string_view folder, std::string_view name, std::minstd_rand& random)
{
    constexpr std::string_view kDigits = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag = ".kelvara-";
    for (int i = 0; i < 6; ++i) {
        tag += kDigits[random() % kDigits.size()];
    }
    tag += ".tmp";
    NarrowText tempName(folder);
    if (1 + name.size() + tag.size() <= kLongestNamePart) {
        tempName += '.';
        tempName += name;
    }
    return tempName + tag;
}

// Creates the save's new file beside `dumpFileName` (in `folder`), taking the
// attributes of `dump` when there is one. A name that is already taken is
// tried again with another; on failure the file's handle is
// INVALID_HANDLE_VALUE and the platform's code is in `error`.
TempFile CreateTempFile(const FileCalls& files, const NarrowText& dumpFileName, FileHandle dump, FileHandle folder,
                        int& error)
{
    const std::size_t nameStart = dumpFileName.find_last_of(files.folderSeparators) + 1;
    const std::string_view folderPart = std::string_view(dumpFileName).substr(0, nameStart);
    const std::string_view name = std::string_view(dumpFileName).substr(nameStart);
    // The clock makes the names differ from run to run; runs that still meet
    // on one are kept apart by CREATE_NEW.
    std::minstd_rand random(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count()));
    for (int attempt = 0;; ++attempt) {
        // A name with nothing after its last folder names no file: creating
        // it gives the platform's own code, as a save always did.
        NarrowText tempName = name.empty() ? dumpFileName : TempFileName(folderPart, name, random);
        const FileHandle handle =
            files.CreateFileW(tempName, GENERIC_WRITE, 0, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, dump, folder);
        error = handle == INVALID_HANDLE_VALUE ? files.GetLastError() : 0;
        if (handle != INVALID_HANDLE_VALUE || name.empty() || attempt == 100 ||
            files.GetFileAttributesW(tempName) == INVALID_FILE_ATTRIBUTES) {
            return TempFile(files, std::move(tempName), handle, folder);
        }
    }
}

// The rest of a file whose first `bytes` were read, in steps, until it ends
// or holds more than the largest calibration file.
bool ReadRest(const FileCalls& files, FileHandle file, std::vector<unsigned char>& bytes)
{
    constexpr std::size_t kStep = 64 * 1024;
    while (bytes.size() <= kLargestCalibrationFile) {
        const std::size_t start = bytes.size();
        const std::size_t asked = std::min(kStep, kLargestCalibrationFile + 1 - start);
        bytes.resize(start + asked);
        std::uint32_t bytesRead = 0;
        if (!files.ReadFile(file, bytes.data() + start, static_cast<std::uint32_t>(asked), bytesRead)) {
            return false;
        }
        bytes.resize(start + bytesRead);
        if (bytesRead < asked) {
            break;
        }
    }
    return true;
}

// A file that is neither a dump nor a calibration file is read on only to
// tell its size, up to the largest calibration file.
void ExplainRefusedSize(const FileCalls& files, FileHandle file, const NarrowText& fileName,
                        std::vector<unsigned char>& bytes, bool readToTheEnd)
{
    if (!readToTheEnd && !ReadRest(files, file, bytes)) {
        ExplainNotADump(fileName, kDumpFileBytes, true);
    } else if (bytes.size() > kLargestCalibrationFile) {
        ExplainNotADump(fileName, kLargestCalibrationFile, true);
    } else {
        ExplainNotADump(fileName, bytes.size(), false);
    }
}

// The calibration's curves, with their line; a refusal prints its reason.
bool DecodeCalibrationFile(const ProfileCalls& profiles, CalibrationKind kind, std::span<const unsigned char> bytes,
                           DecodedCurves& read)
{
    CurvesOrRefusal curves = DecodeCalibration(profiles, kind, bytes);
    if (const Refusal* refusal = std::get_if<Refusal>(&curves)) {
        PrintOutcome("Calibration refused: %s!\r\n", refusal->reason.c_str());
        return false;
    }
    read = std::move(std::get<DecodedCurves>(curves));
    PrintOutcome("Read %s \r\n", read.description.c_str());
    return true;
}

// The content goes to a new file beside the dump, which is flushed and then
// moved over the dump in one step: whenever the run ends, the dump is the old
// one or the new one. An existing dump is held, without sharing reading or
// writing, from before anything is written until the move is done (on
// Windows, until right before it). `kind` names the file in the lines.
FileOutcome StoreFile(const FileCalls& files, std::span<const unsigned char> content, const NarrowText& dumpFileName,
                      const char* kind)
{
    const std::uint32_t attributes = files.GetFileAttributesW(dumpFileName);
    if (NamesNoRegularFile(attributes)) {
        PrintNotARegularFile(kind);
        return FileOutcome::FailedToOpen;
    }
    // GENERIC_WRITE: a dump that may not be written is not replaced either.
    // A name without attributes may still open (a device on Windows); one
    // that does not is no dump yet, unless the platform refused it: a name
    // that another user has just put there is no missing dump.
    OpenFile dump(files, files.CreateFileW(dumpFileName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE,
                                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, INVALID_HANDLE_VALUE,
                                           INVALID_HANDLE_VALUE));
    const int openError = dump.valid() ? 0 : files.GetLastError();
    if (!dump.valid() &&
        (attributes != INVALID_FILE_ATTRIBUTES || files.KindOfError(openError) == FileErrorKind::Reported)) {
        PrintOutcome("Could not create file (error %d)\n", openError);
        ExplainFileError(files, FileStep::OpenDump, dumpFileName, openError, kind);
        return FileOutcome::FailedToOpen;
    }
    // A dump reached through a link is replaced where the link leads.
    NarrowText target = dumpFileName;
    if (dump.valid()) {
        if (files.GetFileType(dump.handle()) != FILE_TYPE_DISK) {
            PrintNotARegularFile(kind);
            return FileOutcome::FailedToOpen;
        }
        NarrowText finalName;
        if (files.GetFinalPathNameByHandleW(dump.handle(), finalName)) {
            target = std::move(finalName);
        }
    }

    const std::uint32_t dumpAttributes = dump.valid() ? files.GetFileAttributesW(target) : INVALID_FILE_ATTRIBUTES;

    // The new file is made and moved in the folder that holds the dump as it
    // was opened, whatever happens to the names on the way meanwhile. A name
    // with nothing after its last folder names no file to make there.
    const bool opensFolder =
        files.OpenFolder != nullptr && target.find_last_of(files.folderSeparators) + 1 < target.size();
    const OpenFile folder(files, opensFolder ? files.OpenFolder(target, dump.handle()) : INVALID_HANDLE_VALUE);
    if (opensFolder && !folder.valid()) {
        const int error = files.GetLastError();
        PrintOutcome("Could not create file (error %d)\n", error);
        ExplainFileError(files, FileStep::CreateNew, target, error, kind);
        return FileOutcome::FailedToOpen;
    }

    int error = 0;
    TempFile temp = CreateTempFile(files, target, dump.handle(), folder.handle(), error);
    if (!temp.file().valid()) {
        PrintOutcome("Could not create file (error %d)\n", error);
        ExplainFileError(files, FileStep::CreateNew, target, error, kind);
        return FileOutcome::FailedToOpen;
    }
    if (!WriteContent(files, temp.file().handle(), content, error)) {
        return ReplaceFailed(files, dumpFileName, error, kind);
    }
    if (!files.FlushFileBuffers(temp.file().handle())) {
        return ReplaceFailed(files, dumpFileName, files.GetLastError(), kind);
    }
    temp.file().Close();
    if (!files.movesOverOpenFiles) {
        dump.Close();
    }
    if (!temp.MoveOver(target)) {
        return ReplaceFailed(files, dumpFileName, files.GetLastError(), kind);
    }
    if (dumpAttributes != INVALID_FILE_ATTRIBUTES) {
        KeepAttributes(files, target, dumpAttributes);
    }
    PrintOutcome("Write file - OK!\r\n");
    return FileOutcome::Done;
}

}  // namespace

FileOutcome StoreDumpFile(const FileCalls& files, const GammaRamp& ramp, const NarrowText& dumpFileName)
{
    return StoreFile(files, {reinterpret_cast<const unsigned char*>(&ramp), kDumpFileBytes}, dumpFileName, "dump");
}

FileOutcome StoreProfileFile(const FileCalls& files, std::span<const unsigned char> profile,
                             const NarrowText& profileFileName)
{
    return StoreFile(files, profile, profileFileName, "profile");
}

NewFileOutcome StoreNewFile(const FileCalls& files, std::span<const unsigned char> content,
                            const NarrowText& fileName, const char* kind)
{
    if (files.GetFileAttributesW(fileName) != INVALID_FILE_ATTRIBUTES) {
        return NewFileOutcome::Taken;
    }
    // Made and moved in the folder as it was opened, as a save does.
    const OpenFile folder(files, files.OpenFolder != nullptr ? files.OpenFolder(fileName, INVALID_HANDLE_VALUE)
                                                             : INVALID_HANDLE_VALUE);
    int error = 0;
    if (files.OpenFolder != nullptr && !folder.valid()) {
        error = files.GetLastError();
    }
    TempFile temp = error != 0 ? TempFile(files, fileName, INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE)
                               : CreateTempFile(files, fileName, INVALID_HANDLE_VALUE, folder.handle(), error);
    if (!temp.file().valid()) {
        PrintOutcome("Could not create file (error %d)\n", error);
        ExplainFileError(files, FileStep::CreateNew, fileName, error, kind);
        return NewFileOutcome::Failed;
    }
    if (!WriteContent(files, temp.file().handle(), content, error)) {
        ReplaceFailed(files, fileName, error, kind);
        return NewFileOutcome::Failed;
    }
    if (!files.FlushFileBuffers(temp.file().handle())) {
        ReplaceFailed(files, fileName, files.GetLastError(), kind);
        return NewFileOutcome::Failed;
    }
    temp.file().Close();
    if (!temp.MoveToNewName(fileName)) {
        // Another program took the name since it was looked at, or it is a
        // link that leads nowhere, which a look does not see.
        const int moveError = files.GetLastError();
        if (files.KindOfError(moveError) == FileErrorKind::Exists) {
            return NewFileOutcome::Taken;
        }
        ReplaceFailed(files, fileName, moveError, kind);
        return NewFileOutcome::Failed;
    }
    PrintOutcome("Write file - OK!\r\n");
    return NewFileOutcome::Done;
}

// A file of exactly a dump's size is a dump, whatever it holds. One byte more
// than a dump is asked for first, so that a longer file shows; only a
// calibration file is read on. The file is held, without sharing, until
// everything is read.
FileOutcome ReadDumpFile(const FileCalls& files, const ProfileCalls& profiles, const NarrowText& dumpFileName,
                         GammaRamp& ramp, SourceFile* source)
{
    if (NamesNoRegularFile(files.GetFileAttributesW(dumpFileName))) {
        PrintNotARegularFile();
        return FileOutcome::FailedToOpen;
    }
    const OpenFile file(files, files.CreateFileW(dumpFileName, GENERIC_READ, 0, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                                 INVALID_HANDLE_VALUE, INVALID_HANDLE_VALUE));
    if (!file.valid()) {
        const int error = files.GetLastError();
        PrintOutcome("Could open read file (error %d)\n", error);
        ExplainFileError(files, FileStep::OpenRead, dumpFileName, error);
        return FileOutcome::FailedToOpen;
    }
    if (files.GetFileType(file.handle()) != FILE_TYPE_DISK) {
        PrintNotARegularFile();
        return FileOutcome::FailedToOpen;
    }
    std::vector<unsigned char> bytes(kDumpFileBytes + 1);
    std::uint32_t bytesRead = 0;
    if (!files.ReadFile(file.handle(), bytes.data(), static_cast<std::uint32_t>(bytes.size()), bytesRead)) {
        PrintOutcome("Error read from file!\r\n");
        return FileOutcome::Failed;
    }
    const bool readToTheEnd = bytesRead < bytes.size();
    bytes.resize(bytesRead);
    DecodedCurves read;
    CalibrationKind kind = CalibrationKind::None;
    if (bytes.size() == kDumpFileBytes) {
        std::memcpy(&read.ramp, bytes.data(), kDumpFileBytes);
        for (int plane = 0; plane < kRampPlanes; ++plane) {
            read.curves[plane].assign(PlaneOf(read.ramp, plane).begin(), PlaneOf(read.ramp, plane).end());
        }
    } else {
        kind = KindOfCalibration(bytes);
        if (kind == CalibrationKind::None) {
            PrintOutcome("Not a GammaRamp dump file: it must hold exactly %d bytes!\r\n",
                        static_cast<int>(kDumpFileBytes));
            ExplainRefusedSize(files, file.handle(), dumpFileName, bytes, readToTheEnd);
            return FileOutcome::Failed;
        }
        if (!readToTheEnd && !ReadRest(files, file.handle(), bytes)) {
            PrintOutcome("Error read from file!\r\n");
            return FileOutcome::Failed;
        }
        if (!DecodeCalibrationFile(profiles, kind, bytes, read)) {
            return FileOutcome::Failed;
        }
    }
    if (RefuseZeroPlane(read.ramp)) {
        return FileOutcome::Failed;
    }
    ramp = read.ramp;
    if (source != nullptr) {
        *source = {kind, std::move(bytes), std::move(read.curves)};
    }
    return FileOutcome::Done;
}

}  // namespace kelvara

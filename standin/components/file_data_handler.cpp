// The data handler for aliases, on real files. Every transfer is finished when its request returns.
#include <cctype>
#include <filesystem>

#include "base/byte_writer.h"
#include "host/data_references.h"
#include "host/routine_table.h"
#include "standin/component_manager/registry.h"
#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/files/aliases.h"
#include "standin/files/disk_file.h"

namespace kv::standin {
namespace {

// The path outlasts any open file; a null file means that nothing is open, which makes Read and
// Write refuse.
struct FileHandlerGlobals {
  ComponentInstance self;
  std::string path;
  std::unique_ptr<DiskFile> file;

  // A disk stays full, so that the retry with 32-bit offsets fails too.
  bool diskFull = false;
};

// The file is moved out first, so the handler counts as closed even when the flush fails. With
// nothing open this succeeds, which lets the other methods call it without asking.
Status CloseFile(FileHandlerGlobals& globals) {
  const std::unique_ptr<DiskFile> file = std::move(globals.file);
  globals.diskFull = false;
  return file ? file->flush() : Status::Ok;
}

// What the file still holds in its buffer is written out, and a failure to do so is the answer.
Status CloseHandler(FileHandlerGlobals* globals) {
  // The status is taken before the storage is freed, since freeing it destroys the globals. They
  // may be null here, and there is then nothing to flush.
  const Status status = globals ? CloseFile(*globals) : Status::Ok;
  Ignore(CloseFreeInstanceStorage(globals));
  return status;
}

template <DiskFile::Access Access>
Status OpenFile(FileHandlerGlobals& globals) {
  // An open file is flushed and closed before another is opened. If that fails, its status is the
  // answer and nothing new is opened.
  KV_TRY(CloseFile(globals));
  KV_TRY_ASSIGN(globals.file, DiskFile::Open(globals.path, Access));
  return Status::Ok;
}

// Opening for replacement makes the file, and closing it at once leaves the handler with no open
// file.
Status CreateEmptyFile(FileHandlerGlobals& globals) {
  KV_TRY(OpenFile<DiskFile::Access::Replace>(globals));
  return CloseFile(globals);
}

Status DeleteOwnFile(FileHandlerGlobals& globals) {
  // A failed flush does not matter for a file that is about to go.
  Ignore(CloseFile(globals));
  return DeleteDiskFile(globals.path);
}

Status SetDataRef(FileHandlerGlobals& globals, Handle dataRef) {
  // A reference that yields no path returns here, with the open file untouched. Otherwise the
  // close below ends the file of the old path, and its flush status is the answer.
  KV_TRY_ASSIGN(globals.path, PathOfDataRef(dataRef));
  return CloseFile(globals);
}

Status GetDataRef(FileHandlerGlobals& globals, Handle* dataRef) {
  KV_TRY_ASSIGN(OwnedHandle alias, AliasOfPath(globals.path));
  *dataRef = alias.release();
  return Status::Ok;
}

// As RFC 8089 has it.
std::string FileUrl(const std::filesystem::path& file) {
  constexpr std::string_view kHexDigits = "0123456789ABCDEF";
  constexpr std::string_view kPlainMarks = "/:-._~";
  const std::string path = file.generic_string();
  std::string url = path.starts_with('/') ? "file://" : "file:///";
  for (const char c : path) {
    // A char may be negative, which would spoil both the call of isalnum and the index into the
    // digits.
    const auto byte = static_cast<uint8_t>(c);
    // The limit of 0x80 keeps a locale from passing other bytes as letters. A space becomes %20,
    // and the two UTF-8 bytes C3 A9 become %C3%A9.
    if ((byte < 0x80 && std::isalnum(byte)) || kPlainMarks.find(c) != std::string_view::npos) {
      url += c;
    } else {
      url += {'%', kHexDigits[byte >> 4], kHexDigits[byte & 15]};
    }
  }
  return url;
}

Status HandOutText(std::string_view text, Handle* handle) {
  KV_TRY_ASSIGN(OwnedHandle made, NewHandleFrom(ByteBuilder().text(text).written()));
  *handle = made.release();
  return Status::Ok;
}

Status GetDataRefAsType(FileHandlerGlobals& globals, FourCC type, Handle* dataRef) {
  if (type == kAliasDataRef) return GetDataRef(globals, dataRef);
  return type == kUrlDataRef ? HandOutText(FileUrl(globals.path), dataRef) : Status::BadParameter;
}

// Only movie files, which are ISO base media files, have a known MIME type.
Status GetInfo(FileHandlerGlobals& globals, FourCC what, void* info) {
  // The comparison is exact, so a name ending in .MOV has no type here.
  if (what != kMimeTypeInfo || !globals.path.ends_with(".mov")) return Status::Unimplemented;
  return HandOutText("video/mp4", static_cast<Handle*>(info));
}

Status UseTemporaryDataRef(FileHandlerGlobals& globals) {
  if (globals.path.empty()) return Status::BadParameter;
  std::error_code error;
  for (int number = 1;; ++number) {
    const std::string path = globals.path + ".temporary" + std::to_string(number);
    // symlink_status looks at the link itself, so a link whose target is gone still counts as a
    // taken name.
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) continue;
    globals.path = path;
    return CloseFile(globals);
  }
}

Status GetTemporaryCapabilities(uint32_t* flags) {
  constexpr uint32_t kInSameFolder = 1;
  *flags = kInSameFolder;
  return Status::Ok;
}

template <class Offset>
Status Read(FileHandlerGlobals& globals, uint8_t* buffer, Offset offset, uint32_t size) {
  // Unlike GetFileSize, a read does not open the file by itself.
  return globals.file ? globals.file->read(offset, {buffer, size}) : Status::RefusedInThisState;
}

template <class Offset>
Status Write(FileHandlerGlobals& globals, const uint8_t* data, Offset offset, uint32_t size) {
  if (!globals.file) return Status::RefusedInThisState;
  // Once the disk is full, later writes fail here without touching the file or asking ShouldFail
  // again. Closing the file ends this state.
  if (globals.diskFull || ShouldFail(Fallible::Write)) {
    globals.diskFull = true;
    return Status::DiskFull;
  }
  const Status status = globals.file->write(offset, {data, size});
  // A real lack of space sets the same lasting state as an injected one; other errors leave it
  // unset, so the next write is tried.
  globals.diskFull = status == Status::DiskFull;
  return status;
}

template <class Size>
Status GetFileSize(FileHandlerGlobals& globals, Size* size) {
  // A size may be asked for before any open. The file is then opened for reading and stays open.
  if (!globals.file) KV_TRY(OpenFile<DiskFile::Access::Read>(globals));
  // A file of 5,000,000,000 bytes does not fit in 32 bits: the 32-bit request is refused rather
  // than cut short, and the 64-bit one answers it.
  if (!std::in_range<Size>(globals.file->size())) return Status::OffsetTooLarge;
  *size = static_cast<Size>(globals.file->size());
  return Status::Ok;
}

// A file's type is told by its name.
Status SetFileType() {
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<FileHandlerGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<FileHandlerGlobals>>,
    On<ComponentClose, CloseHandler>,
    On<DataHandlerSetDataRef, SetDataRef>,
    On<DataHandlerGetDataRef, GetDataRef>,
    On<DataHandlerGetDataRefAsType, GetDataRefAsType>,
    On<DataHandlerGetInfo, GetInfo>,
    On<DataHandlerUseTemporaryDataRef, UseTemporaryDataRef>,
    On<DataHandlerGetTemporaryDataRefCapabilities, GetTemporaryCapabilities>,
    On<DataHandlerCreateFile, CreateEmptyFile>,
    On<DataHandlerSetFileType, SetFileType>,
    On<DataHandlerDeleteFile, DeleteOwnFile>,
    On<DataHandlerOpenForRead, OpenFile<DiskFile::Access::Read>>,
    On<DataHandlerOpenForWrite, OpenFile<DiskFile::Access::Update>>,
    On<DataHandlerCloseForRead, CloseFile>,
    On<DataHandlerCloseForWrite, CloseFile>,
    On<DataHandlerRead, Read<uint32_t>>,
    On<DataHandlerRead64, Read<const uint64_t&>>,
    On<DataHandlerWrite, Write<uint32_t>>,
    On<DataHandlerWrite64, Write<const uint64_t&>>,
    On<DataHandlerGetFileSize, GetFileSize<uint32_t>>,
    On<DataHandlerGetFileSize64, GetFileSize<uint64_t>>);
// clang-format on

const BuiltInComponent kFileHandler(
    DispatchComponentCall<kRoutines>,
    {{kDataHandlerType, kAliasDataRef, kMakerCode, kDataHandlerReads | kDataHandlerWrites}, "Files"});

Component FindDataHandler(Handle, FourCC type, uint32_t abilities) {
  // In a search a subtype of 0 stands for any, and would find a handler of some unrelated type.
  if (type == 0) return {};
  // The abilities are both the flags wanted and the mask of flags compared, so a request for
  // reading alone also finds a handler that writes too.
  return HostFindNextComponent({}, {kDataHandlerType, type, 0, abilities, abilities});
}

Status OpenHandlerForDataRef(Handle dataRef, FourCC type, Handle, FourCC, TimeBase, uint32_t abilities,
                             ComponentInstance* handler) {
  *handler = {};
  const Component component = FindDataHandler(dataRef, type, abilities);
  if (!component) return Status::ComponentNotFound;
  // The instance stays owned here until it has accepted the reference; if it refuses, it is closed
  // and the caller's handler remains null.
  KV_TRY_ASSIGN(OwnedComponent opened, OpenComponent(component));
  KV_TRY(DataHandlerSetDataRef(opened, dataRef));
  *handler = opened.release();
  return Status::Ok;
}

const Services kServices{Serve(HostGetDataHandlerForDataRef, FindDataHandler),
                         Serve(HostOpenDataHandlerForDataRef, OpenHandlerForDataRef)};

}  // namespace
}  // namespace kv::standin

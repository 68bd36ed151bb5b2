// The file that an export writes, through the host's data handler for its data reference.
#pragma once

#include <cstdint>
#include <utility>

#include "host/data_handler.h"

namespace kv {

inline constexpr FourCC kExportedFileCreator = "MVPR"_4cc;

class OutputFile {
 public:
  // Makes the file, or empties it. A file type of 0 is not set.
  static Result<OutputFile> Create(Handle dataRef, FourCC dataRefType, FourCC fileType,
                                   FourCC creator = kExportedFileCreator);

  // The same in two steps, for an export that discards what a failed step may have made: a handler for the
  // reference that has not touched the file yet, and then the file.
  static Result<OutputFile> OpenHandler(Handle dataRef, FourCC dataRefType);
  Status create(Handle dataRef, FourCC fileType, FourCC creator = kExportedFileCreator);

  ComponentInstance handler() const { return handler_; }

  // Where append() writes next. What is skipped can be filled in later.
  uint64_t offset() const { return offset_; }
  void skip(uint64_t count) { offset_ += count; }

  Status append(ByteSpan data);
  Status writeAt(uint64_t offset, ByteSpan data) { return WriteDataAtOffset(handler_, offset, data); }
  Result<uint64_t> size() const { return DataFileSize(handler_); }

  // Ends writing before the handler is closed, as the sound file writers do: a handler that buffers may
  // fail only now.
  Status finish();

  // Closes the handler, which writes out what it holds, and answers how that went. The other writers end
  // their file so; nothing can be written after it.
  Status close() { return HostCloseComponent(handler_.release()); }

 private:
  explicit OutputFile(OwnedComponent handler) : handler_(std::move(handler)) {}

  OwnedComponent handler_;
  uint64_t offset_ = 0;
};

// Which of the requests that a safe save needs a data handler serves.
inline constexpr uint32_t kHandlerMakesTemporaryFiles = 1;
inline constexpr uint32_t kHandlerCreatesFiles = 2;
inline constexpr uint32_t kHandlerDeletesFiles = 4;
inline constexpr uint32_t kHandlerDescribesTemporaryFiles = 8;
uint32_t GetDataHandlerCapabilities(ComponentInstance handler);

}  // namespace kv

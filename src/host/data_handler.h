// Data handlers: the components through which the bytes behind a data reference are read and written.
#pragma once

#include <cstdint>

#include "base/byte_order.h"
#include "host/components.h"
#include "host/files.h"
#include "host/movie_time.h"

namespace kv {

inline constexpr FourCC kDataHandlerType = "dhlr"_4cc;

inline constexpr uint32_t kDataHandlerReads = 1;
inline constexpr uint32_t kDataHandlerWrites = 8;

// Where a transfer may name a procedure to call when it is done, none means "finish before returning".
using DataCompletionProc = void (*)(uint8_t* buffer, RefCon, Status);

// clang-format off
inline constexpr MovieRoutine<0x014, Component(Handle dataRef, FourCC type, uint32_t abilities)> HostGetDataHandlerForDataRef;
// An instance of the handler that has these abilities for the reference, already pointed at it. The anchor
// reference, which a relative reference is resolved against, may be null; the time base is the movie's whose
// media the handler will serve.
inline constexpr MovieRoutine<0x015, Status(Handle dataRef, FourCC type, Handle anchorDataRef, FourCC anchorType, TimeBase, uint32_t abilities, ComponentInstance* handler)> HostOpenDataHandlerForDataRef;

inline constexpr ComponentCall<5, Status()> DataHandlerOpenForWrite;
inline constexpr ComponentCall<6, Status()> DataHandlerCloseForWrite;
inline constexpr ComponentCall<8, Status()> DataHandlerOpenForRead;
inline constexpr ComponentCall<9, Status()> DataHandlerCloseForRead;
// The handler keeps a copy, and hands out a copy.
inline constexpr ComponentCall<10, Status(Handle dataRef)> DataHandlerSetDataRef;
inline constexpr ComponentCall<11, Status(Handle* dataRef)> DataHandlerGetDataRef;
inline constexpr ComponentCall<14, Status(uint8_t* buffer, uint32_t offset, uint32_t size, RefCon, void* schedule, DataCompletionProc)> DataHandlerRead;
inline constexpr ComponentCall<23, Status(uint32_t* size)> DataHandlerGetFileSize;
// Makes the file, or empties it.
inline constexpr ComponentCall<25, Status(FourCC creator, uint32_t flags)> DataHandlerCreateFile;
inline constexpr ComponentCall<31, Status(const uint8_t* data, uint32_t offset, uint32_t size, DataCompletionProc, RefCon)> DataHandlerWrite;
inline constexpr ComponentCall<42, Status(FourCC fileType)> DataHandlerSetFileType;
inline constexpr ComponentCall<46, Status(uint8_t* buffer, const uint64_t& offset, uint32_t size, RefCon, void* schedule, DataCompletionProc)> DataHandlerRead64;
inline constexpr ComponentCall<47, Status(const uint8_t* data, const uint64_t& offset, uint32_t size, DataCompletionProc, RefCon)> DataHandlerWrite64;
inline constexpr ComponentCall<48, Status(uint64_t* size)> DataHandlerGetFileSize64;
inline constexpr ComponentCall<69, Status()> DataHandlerDeleteFile;
// From now on the handler refers to a file of an unused name beside the one it was given.
inline constexpr ComponentCall<71, Status(uint32_t flags)> DataHandlerUseTemporaryDataRef;
inline constexpr ComponentCall<73, Status(uint32_t* flags)> DataHandlerGetTemporaryDataRefCapabilities;
// Hints at how the data will be read. A handler is free to ignore them.
inline constexpr ComponentCall<273, Status(uint32_t flags, int32_t, int32_t, int32_t, int32_t)> DataHandlerSelector273;
// clang-format on

// An instance of the handler that has these abilities for the reference, already pointed at it.
Result<OwnedComponent> OpenDataHandler(Handle dataRef, FourCC type, uint32_t abilities);
// The same, not yet pointed at it.
Result<OwnedComponent> OpenDataHandlerFor(Handle dataRef, FourCC type, uint32_t abilities);

// Each of these makes the 64-bit request and, where that fails and 32 bits will do, the older one.
Status WriteDataAtOffset(ComponentInstance handler, uint64_t offset, ByteSpan data);
Status ReadDataAtOffset(ComponentInstance handler, uint64_t offset, MutableByteSpan buffer);
Result<uint64_t> DataFileSize(ComponentInstance handler);

}  // namespace kv

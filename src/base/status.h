// Status codes, and the means to pass a failure up with a plain return.
#pragma once

#include <cstdint>
#include <new>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>

namespace kv {

// A 16-bit host status widened to 32 bits, or one of the two 32-bit component errors.
// clang-format off
enum class [[nodiscard]] Status : int32_t {
  Ok = 0,
  DialogCancelled = 1,
  Failed = -1,
  Unimplemented = -4,
  DiskFull = -34,
  IoError = -36,
  BadFileName = -37,
  EndOfData = -39,
  FileNotFound = -43,
  DuplicateFile = -48,
  BadParameter = -50,
  PermissionDenied = -54,
  OutOfMemory = -108,
  NullHandle = -109,
  UserCancelled = -128,
  ResourceNotFound = -192,
  ResourceFileNotFound = -193,
  WrongFormat = -206,
  BufferTooSmall = -210,
  VariableRateRefused = -213,
  UnknownSoundCompression = -223,
  InvalidSampleRate = -225,
  UnknownSoundInfo = -231,
  ComponentNotFound = -2003,
  CannotOpenHelper = -2004,
  NoSuitableSource = -2009,
  NoSourceReference = -2010,
  DurationTooLong = -2014,
  TimeOutsideMedia = -2015,
  UnsupportedDescription = -2018,
  BadDescriptionIndex = -2039,
  BadSampleDescription = -2041,
  BadEditList = -2047,
  NotAMovie = -2048,
  Unsupported = -2053,
  OutputInUse = -2090,
  HostEntryMissing = -2094,
  HostNotAvailable = -2095,
  NoEncodableRates = -2098,
  AtomNotFound = -2101,
  DuplicateAtom = -2105,
  BadAtom = -2106,
  BadAtomContainer = -2107,
  OffsetTooLarge = -2125,
  TimeBeforeTrack = -2160,
  PropertyNotReadable = -2183,
  PropertySizeMismatch = -2184,
  PropertyReadOnly = -2191,
  NoSuchProperty = -2195,
  RefusedInThisState = -2200,
  BadAudioConfiguration = -2209,
  BitRateTooLow = -3001,
  CannotMakeAttributes = -4960,
  NoSuchAttribute = -5551,
  CodecError = -8960,
  NoCodec = -8961,
  CodecCannotDo = -8962,
  PictureTooLarge = -8963,
  CodecSpoolError = -8966,
  CodecAborted = -8967,
  BadCodecData = -8969,
  ExtensionNotFound = -8971,
  UnsupportedSource = -8972,
  ParameterDialogConfirmed = -8986,
  CodecDroppedFrame = -8987,
  OutputNotOpen = -9402,
  BadInstance = INT32_MIN + 0x8001,
  BadSelector = INT32_MIN + 0x8002,
};
// clang-format on

// The status in words, for a message to a person.
std::string_view StatusText(Status status);

// What a callback procedure returns: only the low 16 bits of its result register are defined.
struct [[nodiscard]] ShortStatus {
  constexpr ShortStatus(Status status) : code(static_cast<int16_t>(status)) {}
  constexpr operator Status() const { return static_cast<Status>(code); }

  int16_t code;
};

// A value, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}
  Result(Status failure) : status_(failure) {}

  explicit operator bool() const { return value_.has_value(); }
  Status status() const { return status_; }

  // Only for a Result that holds a value, as with std::optional.
  T& operator*() & { return *value_; }
  const T& operator*() const& { return *value_; }
  T&& operator*() && { return std::move(*value_); }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }

 private:
  std::optional<T> value_;
  Status status_ = Status::Ok;
};

// Marks a failure that the caller has no use for, such as one during clean-up.
constexpr void Ignore(Status) {}

// Runs `work`, turning a failed allocation into a status. No exception may reach another module, so every
// callback that allocates runs inside this; component routines already do.
// Any other exception is a fault, and ends the process here rather than crossing into the host.
template <class Work>
Status Guarded(Work&& work) noexcept {  // NOLINT(bugprone-exception-escape): as said above
  try {
    return work();
  } catch (const std::bad_alloc&) {
    return Status::OutOfMemory;
  } catch (const std::length_error&) {
    return Status::OutOfMemory;
  }
}

}  // namespace kv

// Returns the status of the expression unless it is Ok.
#define KV_TRY(...)                                          \
  do {                                                       \
    const ::kv::Status kvTryStatus = (__VA_ARGS__);          \
    if (kvTryStatus != ::kv::Status::Ok) return kvTryStatus; \
  } while (false)

// Declares or assigns `target` from a Result, or returns the Result's failure.
#define KV_TRY_ASSIGN(target, ...) KV_TRY_ASSIGN_FROM(KV_JOIN(kvResult, __LINE__), target, __VA_ARGS__)
#define KV_TRY_ASSIGN_FROM(result, target, ...) \
  auto result = (__VA_ARGS__);                  \
  if (!result) return result.status();          \
  target = *std::move(result)
#define KV_JOIN(a, b) KV_JOIN_EXPANDED(a, b)
#define KV_JOIN_EXPANDED(a, b) a##b

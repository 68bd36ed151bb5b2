// The few things that the library and the stand-in host ask of the operating system.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/byte_order.h"
#include "base/status.h"

#ifdef _WIN32
#define KV_EXPORT extern "C" __declspec(dllexport)
#define KV_IS_PRODUCT_TARGET 1
#else
#define KV_EXPORT extern "C" __attribute__((visibility("default")))
#define KV_IS_PRODUCT_TARGET 0
#endif

namespace kv {

inline constexpr char kPathSeparator = KV_IS_PRODUCT_TARGET ? '\\' : '/';
inline constexpr const char* kLibraryFileName =
    KV_IS_PRODUCT_TARGET ? "KinovaultAuthoring.dll" : "libKinovaultAuthoring.so";

using ModuleHandle = struct OpaqueModule*;

// This library's own module. Only the library itself can ask.
ModuleHandle GetLibraryModuleHandle();

// Null when the module cannot be loaded. Each load holds a reference that UnloadModule gives up.
ModuleHandle LoadModule(const std::string& path);
void UnloadModule(ModuleHandle module);

using ModuleSymbol = void (*)();
ModuleSymbol FindModuleSymbol(ModuleHandle module, const char* name);

template <class FunctionPointer>
FunctionPointer FindModuleFunction(ModuleHandle module, const char* name) {
  return reinterpret_cast<FunctionPointer>(FindModuleSymbol(module, name));
}

// The full path of the module with this file name, when the process has one loaded.
std::optional<std::string> LoadedModulePath(const std::string& fileName);

// Each of these texts is empty when it is absent or too long for a path.
std::string ExecutablePath();

// On Linux, the environment variable KINOVAULT_SYSTEM_FOLDER.
std::string SystemFolder();

// A value under a local-machine registry key. On Linux, the environment variable named like the value, in
// capitals and with '_' for all else, after "KINOVAULT_REGISTRY_".
std::string ReadMachineSetting(const char* keyPath, const char* valueName);

bool PathExists(const std::string& path);

// Gives the file at `from` the name `to` in one step, replacing a file that has that name; both lie in the
// same folder. False when it cannot.
bool MoveFileOver(const std::string& from, const std::string& to);

// Whether this process may write the existing file at `path`, as opening it for writing would find.
bool MayWriteFile(const std::string& path);

// Gives `replacement`, before it takes the place of `replaced`, what says who may use `replaced`: on Linux
// its mode, its group and, where this process may give it, its owner; on Windows its attributes. False when
// the mode or the group could not be given.
bool KeepAccessOf(const std::string& replaced, const std::string& replacement);

uint32_t CurrentProcessId();

// The longest name that a folder can hold, in the bytes of this library's strings: 255 bytes on Linux, 255
// UTF-16 units on Windows, each of which takes at most three.
inline constexpr size_t kMostFileNameBytes = KV_IS_PRODUCT_TARGET ? 3 * 255 : 255;

// The bytes of the file at `path` when it is a file of at most `mostBytes`. None when it is anything else (a
// symbolic link, which is not followed, a folder, a FIFO or a device, none of which is waited on or read), is
// longer, or cannot be read.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t mostBytes);

// Holds a lock on a file while it lives. The system lets the lock go when the process ends, however it ends,
// so a lock that can be taken tells that no process holds the file any more. Taking it fails while another
// holder, even one in this process, has it.
class FileLock {
 public:
  // None when the file is held, or cannot be opened, or is no file: a symbolic link is not followed, and a
  // FIFO is not waited on. A missing file is made only when `create` says so.
  static std::optional<FileLock> Take(const std::string& path, bool create);

  FileLock(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  FileLock& operator=(FileLock&&) = delete;
  ~FileLock();

 private:
  explicit FileLock(intptr_t file) : file_(file) {}

  intptr_t file_;  // the descriptor, or the handle, that holds the lock; -1 once it is given up
};

// Whether the standard error stream goes to a terminal, where a line may be rewritten in place.
bool ErrorStreamIsTerminal();

// From this call on, a request to stop the program (SIGINT, SIGTERM or SIGHUP; on Windows the console's
// Ctrl+C, Ctrl+Break and close events) only raises the flag that StopRequested reads, so that the program
// stops where it chooses and tidies up first.
void CatchStopRequests();
bool StopRequested();

// Windows ends the process as soon as the handler of a closing console returns; that handler waits, a few
// seconds at most, for this call, which says that the program has tidied up.
void StoppedTidily();

// Holds the mutex of this name while it lives. On Linux the mutex belongs to the process.
class NamedMutexLock {
 public:
  explicit NamedMutexLock(const char* name);
  NamedMutexLock(const NamedMutexLock&) = delete;
  NamedMutexLock& operator=(const NamedMutexLock&) = delete;
  ~NamedMutexLock();

 private:
  void* mutex_;
};

// An image that a JPEG reader has decoded: rows of 4 * width bytes, red first and alpha last, valid until the
// reader's next call.
struct RgbaImage {
  const uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
};

// Decodes JPEG images: libjpeg-turbo on Linux, the Windows Imaging Component on Windows. It is the stand-in's
// alone (kv_platform_jpeg): the library links no JPEG decoder. Damaged data, or an image larger than the
// caller can take, is BadCodecData and nothing else; the reader stays usable. Each stream is read alone, with
// its own tables or the standard ones. Libjpeg-turbo reads every sampling; the imaging component refuses
// those that are not common (HasCommonSampling) as CodecCannotDo.
class JpegReader {
 public:
  JpegReader() = default;
  JpegReader(const JpegReader&) = delete;
  JpegReader& operator=(const JpegReader&) = delete;
  ~JpegReader();

  Result<RgbaImage> read(ByteSpan stream, int mostWidth, int mostHeight);

 private:
  std::vector<uint8_t> pixels_;
};

}  // namespace kv

/*
 * Keeps sample bytes either in a file, opened when first needed, or in a growing buffer in memory.
 * Both kinds only ever append, so an offset once given out stays good for later reads. Stores in
 * memory are also listed under made-up names in a table behind a mutex, through which a name leads
 * back to a living store. That table holds weak references, so it keeps no store alive.
 */
#include "standin/movies/media_store.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

#include "standin/files/disk_file.h"

namespace kv::standin {
namespace {

// No path starts with this character.
constexpr char kMemoryMark = '\0';

class FileStore : public MediaStore {
 public:
  explicit FileStore(std::string path) : path_(std::move(path)) {}

  std::string name() const override { return path_; }

  Result<uint64_t> size() override {
    KV_TRY(open(DiskFile::Access::Read));
    return file_->size();
  }

  Status read(uint64_t offset, MutableByteSpan buffer) override {
    KV_TRY(open(DiskFile::Access::Read));
    return file_->read(offset, buffer);
  }

  Result<uint64_t> append(ByteSpan data) override {
    KV_TRY(open(DiskFile::Access::Update));
    // The old end of the file is where the data goes and what the caller gets: a file of 500 bytes
    // answers 500.
    const uint64_t offset = file_->size();
    KV_TRY(file_->write(offset, data));
    return offset;
  }

  // With no file open, nothing was written through this store, so there is nothing to flush.
  Status flush() override { return file_ ? file_->flush() : Status::Ok; }

 private:
  Status open(DiskFile::Access access) {
    // A file open for update also serves reads and is kept. One open for reading only is opened
    // anew at the first append.
    if (file_ && (access == access_ || access == DiskFile::Access::Read)) return Status::Ok;
    KV_TRY_ASSIGN(file_, DiskFile::Open(path_, access));
    access_ = access;
    return Status::Ok;
  }

  std::string path_;
  std::unique_ptr<DiskFile> file_;
  DiskFile::Access access_ = DiskFile::Access::Read;
};

struct MemoryStores {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<MediaStore>> byName;
  uint64_t made = 0;
};

// Built at the first call, which the language makes safe even when several threads arrive at once.
MemoryStores& TheMemoryStores() {
  static MemoryStores stores;
  return stores;
}

class MemoryStore : public MediaStore {
 public:
  explicit MemoryStore(std::string name) : name_(std::move(name)) {}

  std::string name() const override { return name_; }
  Result<uint64_t> size() override { return uint64_t{bytes_.size()}; }

  Status read(uint64_t offset, MutableByteSpan buffer) override {
    // All of the buffer is filled or none of it. Testing the offset first keeps the subtraction
    // from wrapping: with 100 bytes, 20 at offset 90 are refused.
    if (offset > bytes_.size() || buffer.size() > bytes_.size() - offset) return Status::EndOfData;
    std::copy_n(bytes_.begin() + static_cast<ptrdiff_t>(offset), buffer.size(), buffer.begin());
    return Status::Ok;
  }

  Result<uint64_t> append(ByteSpan data) override {
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    // The size after the insertion less what was added is the offset: 100 bytes and 20 more answer
    // 100.
    return uint64_t{bytes_.size() - data.size()};
  }

  Status flush() override { return Status::Ok; }

 private:
  std::string name_;
  std::vector<uint8_t> bytes_;
};

}  // namespace

std::shared_ptr<MediaStore> MediaStore::ForFile(const std::string& path) {
  return std::make_shared<FileStore>(path);
}

std::shared_ptr<MediaStore> MediaStore::InMemory() {
  MemoryStores& stores = TheMemoryStores();
  const std::lock_guard lock(stores.mutex);
  // Stores do not take themselves off the list when they go, so the dead entries are swept out
  // here.
  std::erase_if(stores.byName, [](const auto& entry) { return entry.second.expired(); });
  // The counter only goes up, so the name of a store that is gone never leads to a newer one.
  auto store = std::make_shared<MemoryStore>(kMemoryMark + std::to_string(++stores.made));
  stores.byName[store->name()] = store;
  return store;
}

std::shared_ptr<MediaStore> MediaStore::Named(const std::string& name) {
  if (!name.starts_with(kMemoryMark)) return ForFile(name);
  MemoryStores& stores = TheMemoryStores();
  const std::lock_guard lock(stores.mutex);
  const auto found = stores.byName.find(name);
  // An entry may outlive its store until the next sweep; lock() then gives null, the same as for
  // an unknown name.
  return found == stores.byName.end() ? nullptr : found->second.lock();
}

}  // namespace kv::standin

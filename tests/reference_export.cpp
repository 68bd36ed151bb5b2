// reference_export FOLDER: writes the exports that the Windows tests compare their own with, each into a
// folder of its own name.
#include <filesystem>
#include <iostream>

#include "standin/client/start_host.h"
#include "support/reference_exports.h"

int main(int count, char** arguments) {
  if (count != 2 || kv::standin::StartHost() != kv::Status::Ok) return 1;
  int failures = 0;
  for (const kv::test::ReferenceExport& reference : kv::test::ReferenceExports()) {
    const std::filesystem::path folder = std::filesystem::path(arguments[1]) / reference.name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    const kv::Status status = reference.write(folder.string());
    if (status != kv::Status::Ok) {
      std::cerr << reference.name << ": " << kv::StatusText(status) << '\n';
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}

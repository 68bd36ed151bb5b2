// What a failed export leaves behind: the output, or the numbered files of an image sequence beside it.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace kv::example {

class ExportedFiles {
 public:
  // Notes the files that are there before the export.
  explicit ExportedFiles(const std::string& output);

  // Removes every file that has appeared or changed since, and answers their names in order.
  std::vector<std::string> removeWritten() const;

 private:
  struct Seen {
    bool operator==(const Seen&) const = default;

    std::uintmax_t size;
    std::filesystem::file_time_type time;
  };

  // The output itself, or "NAME NN.EXT" and "NAMENN.EXT" for an output "NAME.EXT".
  bool mayBeWritten(const std::filesystem::path& file) const;
  std::map<std::filesystem::path, Seen> current() const;

  std::filesystem::path output_;
  std::map<std::filesystem::path, Seen> before_;
};

}  // namespace kv::example

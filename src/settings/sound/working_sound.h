// The settings that the legacy sound dialog edits, with an instance of their compressor, which has its say in
// them.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "host/components.h"
#include "settings/sound/std_sound.h"

namespace kv {

class WorkingSound {
 public:
  // Starts from the component's settings.
  explicit WorkingSound(StdSoundGlobals& globals);

  FourCC format() const { return format_; }
  UnsignedFixed selectedRate() const { return selectedRate_; }
  // None when the compressor takes any rate.
  const std::optional<std::vector<UnsignedFixed>>& rateList() const { return rateList_; }

  // Opens the format's compressor. Settings of another format are dropped.
  void realiseCompressor(FourCC format);

  // False for a rate that the compressor does not take.
  bool selectRate(UnsignedFixed rate);

  // None when the format can have either.
  std::optional<int16_t> requiredSampleSize() const;
  bool allowsStereo() const;
  bool hasOptions() const;
  void runOptionsDialog();

  Status commit();

  int16_t sampleSize;
  int16_t channels;

 private:
  void tellSettings() const;
  void tellInput() const;
  OwnedHandle askSettings() const;
  void askOutputRate();
  void askRateList();

  StdSoundGlobals& globals_;
  FourCC format_;
  UnsignedFixed rate_;  // of the output
  UnsignedFixed selectedRate_;
  OwnedHandle settings_;  // a 'wave' list
  OwnedComponent compressor_;
  uint32_t traits_ = 0;
  std::optional<std::vector<UnsignedFixed>> rateList_;
};

inline bool IsLinearSoundFormat(FourCC format) {
  return format == "raw "_4cc || format == "twos"_4cc || format == "sowt"_4cc;
}

}  // namespace kv

// One set of audio compression settings, and the rules that keep it whole. It is a plain value, so a change
// that fails half way is undone by putting a copy back; the rules themselves need not clean up.
#pragma once

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "host/audio_converter.h"
#include "host/std_audio.h"

namespace kv {

// A cookie, a layout or a list that is empty is absent.
struct AudioSide {
  AudioConverter converter() const { return sharedConverter ? sharedConverter->get() : nullptr; }

  AudioStreamFormat format;
  Bytes cookie;
  Bytes layout;
  // From the input to the canonical format, if they differ; from the canonical format to the output. Nothing
  // is ever converted: they are asked what a format really needs.
  std::shared_ptr<OwnedAudioConverter> sharedConverter;
  bool chosen = false;  // by a client
};

template <class T>
struct AudioChoices {
  std::vector<T> available;  // for the output format
  std::vector<T> usable;     // with this input too
};

struct AudioSettings {
  // Keeps the order in which changes are announced. Whether the value has changed is decided at the end.
  void queueChange(FourCC id) {
    if (std::ranges::count(changeQueue, id) == 0) changeQueue.push_back(id);
  }

  // To be announced after all that is queued so far.
  void queueLast(FourCC id) {
    std::erase(changeQueue, id);
    changeQueue.push_back(id);
  }

  template <class T>
  void take(T& field, std::type_identity_t<T> value, FourCC id) {
    if (field != value) queueChange(id);
    field = std::move(value);
  }

  // The codec's settings array lives in the output converter, so it cannot be compared: it is announced with
  // the cookie that it holds.
  void takeOutputCookie(Bytes cookie) {
    if (cookie == output.cookie) return;
    queueChange(kAudioOutputCookie);
    queueChange(kAudioCodecSettings);
    output.cookie = std::move(cookie);
  }

  bool isLinear() const { return output.format.format == kLinearPcmFormat; }

  // The output format as it has to be asked for again.
  AudioStreamFormat wantedOutput() const {
    AudioStreamFormat format = output.format;
    if (automaticRate) format.sampleRate = 0;
    return format;
  }

  AudioSide input;
  AudioSide output;
  AudioStreamFormat lastLinearFormat;
  bool automaticRate = false;

  // The cookie that the output converter last told. Its settings are carried over to a new converter only
  // where they hold no other cookie than the output's.
  Bytes converterCookie;

  std::vector<FourCC> formatRestriction;
  std::vector<uint32_t> layoutRestriction;
  std::vector<ValueRange> rateRestriction;
  std::vector<uint32_t> sizeRestriction;
  LinearRestriction linearRestriction;
  bool excludesVariable = false;

  std::vector<FourCC> formats;
  AudioChoices<uint32_t> layouts;
  AudioChoices<ValueRange> rates;
  AudioChoices<uint32_t> sizes;

  bool showsAdvanced = false;
  bool traces = false;
  uint32_t preferences = kPreferMovableDialog;
  ExtendedProcs extendedProcs;
  SheetRecord sheet{};

  std::vector<FourCC> changeQueue;
  // Why the output could not follow an input that is taken all the same: what the set answers.
  Status unfollowed = Status::Ok;
};

// Leaves the settings as they were unless `work` succeeds.
template <class Work>
Status Attempt(AudioSettings& settings, Work&& work) {
  AudioSettings before = settings;
  const Status status = Guarded(work);
  if (status != Status::Ok) settings = std::move(before);
  return status;
}

template <class Range, class T>
bool Contains(const Range& values, const T& value) {
  return std::ranges::find(values, value) != std::end(values);
}

// pipeline.cpp
Status RebuildAudioPipeline(AudioSettings&);
// Takes over the output converter's actual format.
Status SyncOutputFormat(AudioSettings&);
// Takes over the output converter's cookie, when it tells one.
Status SyncOutputCookie(AudioSettings&);
// After a client has set a property of the output converter itself: takes over its cookie and format, and
// rebuilds the lists that depend on them.
Status SyncWithOutputConverter(AudioSettings&);
// What the output converter holds, read from it each time.
std::optional<uint32_t> RateQualityOf(const AudioSettings&);  // none while it converts no rate
Bytes CodecSettingsOf(const AudioSettings&);                  // as stored; empty while it has none
bool HasOptionsDialog(const AudioSettings&);                  // the codec's own
// `cause` names what has just changed the output cookie.
void TraceOutputCookie(const AudioSettings&, const char* cause);

// set_rules.cpp
Status SetInputFormat(AudioSettings&, const AudioStreamFormat&);
Status SetInputDescription(AudioSettings&, Handle);
Status SetInputLayout(AudioSettings&, ByteSpan);
Status SetInputCookie(AudioSettings&, ByteSpan);
Status SetOutputFormat(AudioSettings&, AudioStreamFormat);
Status SetOutputDescription(AudioSettings&, Handle);
Status SetOutputLayout(AudioSettings&, ByteSpan);
Status SetOutputCookie(AudioSettings&, ByteSpan);
Status SetCodecSettings(AudioSettings&, FoundationObject);
Status SetRateQuality(AudioSettings&, uint32_t);
Status SetLinearRestriction(AudioSettings&, LinearRestriction);
// These three change whatever else of the output has to change with them. Other channels come as a sound
// description, which keeps the cookie; the same channels as the layout alone.
Status SetOutputFormatCode(AudioSettings&, FourCC);
Status SetOutputChannels(AudioSettings&, const Bytes& layout);
Status SetOutputSampleSize(AudioSettings&, uint32_t bits);
// Replaces the output format without rebuilding anything.
void TakeOutputFormat(AudioSettings&, const AudioStreamFormat&);
// Fits the output's layout and rate to the input, and rebuilds the pipeline.
Status RederiveOutput(AudioSettings&);
Status FitOutputLayout(AudioSettings&);
// The same, told as a sound description, as the dialog does.
Status DescribeFittedOutputLayout(AudioSettings&);
// Moves the output to the nearest that the client's restrictions allow. Every change ends with this.
Status ObeyRestrictions(AudioSettings&);

}  // namespace kv

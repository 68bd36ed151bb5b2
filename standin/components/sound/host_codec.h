// The frame of the stand-in's own sound codecs. Each call converts all the whole packets of the source's
// record, with a class like this:
//
//   struct Codec {
//     static constexpr SoundCompressionInfo kInfo{...};
//     static constexpr FourCC kOutputFormat = ...;
//     // Consumes `input`, and sets the buffer and the count of `output`.
//     Status convert(SoundDataRecord& input, SoundDataRecord& output);
//   };
#pragma once

#include "host/routine_table.h"
#include "standin/sound/codec_registration.h"

namespace kv::standin {

// One link of a chain that works by pulling: a request for data first asks the source for its
// record, then has the codec convert it into `output`, whose address is the answer. That record
// belongs to the link and is overwritten by the next request.
template <class Codec>
struct HostCodec {
  static Status SetSource(HostCodec& link, SoundSourceId, ComponentInstance source) {
    link.source.reset(source);
    return Status::Ok;
  }

  static Status SetOutput(HostCodec& link, const SoundDataRecord* requested, SoundDataRecord** actual) {
    // Only the format decides. A matching request is adopted whole, sample size included, so a
    // codec has to check that size itself. Otherwise the caller gets the link's own record, which
    // shows the format that it can deliver.
    if (requested->format == Codec::kOutputFormat) {
      link.output = *requested;
      return Status::Ok;
    }
    *actual = &link.output;
    return Status::BadParameter;
  }

  static Status GetSourceData(HostCodec& link, SoundDataRecord** result) {
    KV_TRY(SoundComponentGetSourceData(link.source, result));
    SoundDataRecord* input = *result;
    if (!input) return Status::BadParameter;
    // A record without a buffer or samples is passed on as the source gave it, and the codec is
    // not called.
    if (!input->buffer || input->sampleCount == 0) return Status::Ok;
    // The bit for an extended record is cleared because `output` is a plain one, and a reader that
    // trusted the bit would look for fields beyond its end.
    link.output.flags = input->flags & ~kSoundRecordExtended;
    link.output.channels = input->channels;
    link.output.sampleRate = input->sampleRate;
    *result = &link.output;
    // The codec moves the buffer and count of the source's own record forward, which is how the
    // source learns what was consumed and what is left over.
    return link.codec.convert(*input, link.output);
  }

  static Status GetInfo(HostCodec& link, SoundSourceId id, FourCC code, void* info) {
    // The link answers for its own compression even before it has a source; every other question
    // goes up the chain.
    if (code == kSoundInfoCompression) {
      *static_cast<SoundCompressionInfo*>(info) = Codec::kInfo;
      return Status::Ok;
    }
    return link.source ? SoundComponentGetInfo(link.source, id, code, info) : Status::UnknownSoundInfo;
  }

  static Status SetInfo(HostCodec& link, SoundSourceId id, FourCC code, const void* info) {
    return link.source ? SoundComponentSetInfo(link.source, id, code, info) : Status::UnknownSoundInfo;
  }

  static Status StopSource(HostCodec& link, int16_t count, SoundSourceId* sources) {
    // A fresh codec drops what the stopped sound left behind, such as predictors, so that it
    // cannot leak into the next sound.
    link.codec = {};
    return SoundComponentStopSource(link.source, count, sources);
  }

  ComponentInstance self;
  OwnedComponent source;
  SoundDataRecord output{.format = Codec::kOutputFormat, .sampleSize = 16};
  Codec codec;
};

// clang-format off
template <class Link>
inline constexpr DispatchRangeTable kHostCodecRoutines = RoutineTable<Link>(
    On<ComponentOpen, OpenWithInstanceStorage<Link>>,
    On<ComponentClose, CloseFreeInstanceStorage<Link>>,
    On<SoundComponentSetSource, Link::SetSource>,
    On<SoundComponentSetOutput, Link::SetOutput>,
    On<SoundComponentGetSourceData, Link::GetSourceData>,
    On<SoundComponentGetInfo, Link::GetInfo>,
    On<SoundComponentSetInfo, Link::SetInfo>,
    On<SoundComponentStopSource, Link::StopSource>,
    Refuse<INT16_MIN, 255>,
    DelegateTo<&Link::source>);
// clang-format on

template <class Codec>
BuiltInComponent RegisterHostCodec(FourCC type, std::string name) {
  return {DispatchComponentCall<kHostCodecRoutines<HostCodec<Codec>>>,
          SoundCodec(type, Codec::kInfo.format, std::move(name), kTakesStereoWords)};
}

}  // namespace kv::standin

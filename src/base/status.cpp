/*
 * Turns a status code into a short English phrase by looking it up in a fixed table. The table is
 * built at compile time and never changes, so lookups share no mutable state and need no set-up or
 * order of calls. A code that the table lacks still gets a phrase, so a caller need not check the
 * answer before showing it.
 */
#include "base/status.h"

namespace kv {
namespace {

// One row for each enumerator of Status, in the order of the enum, which makes a gap easy to spot.
// The compiler does not check this: an enumerator added without a row here still builds, and is
// then reported as an unknown error. The search does not depend on the order, but if a code had
// two rows, only the first would be found.
constexpr std::pair<Status, std::string_view> kTexts[] = {
    {Status::Ok, "success"},
    {Status::DialogCancelled, "the dialog was cancelled"},
    {Status::Failed, "the operation failed"},
    {Status::Unimplemented, "not implemented"},
    {Status::DiskFull, "the disk is full"},
    {Status::IoError, "reading or writing failed"},
    {Status::BadFileName, "bad file name"},
    {Status::EndOfData, "the data ends too early"},
    {Status::FileNotFound, "file not found"},
    {Status::DuplicateFile, "the file exists already"},
    {Status::BadParameter, "bad parameter"},
    {Status::PermissionDenied, "permission denied"},
    {Status::OutOfMemory, "out of memory"},
    {Status::NullHandle, "null handle"},
    {Status::UserCancelled, "cancelled"},
    {Status::ResourceNotFound, "resource not found"},
    {Status::ResourceFileNotFound, "resource file not found"},
    {Status::WrongFormat, "wrong format"},
    {Status::BufferTooSmall, "buffer too small"},
    {Status::VariableRateRefused, "variable packet sizes need variable bit rate"},
    {Status::UnknownSoundCompression, "unknown sound compression"},
    {Status::InvalidSampleRate, "the codec codes no sound at this rate"},
    {Status::UnknownSoundInfo, "unknown sound information code"},
    {Status::ComponentNotFound, "component not found"},
    {Status::CannotOpenHelper, "a helper component failed to open"},
    {Status::NoSuitableSource, "no source or track of the needed kind"},
    {Status::NoSourceReference, "the movie has no location"},
    {Status::DurationTooLong, "the output would last longer than its 32-bit times can count"},
    {Status::TimeOutsideMedia, "time outside the media"},
    {Status::UnsupportedDescription, "unsupported sample description"},
    {Status::BadDescriptionIndex, "no such sample description"},
    {Status::BadSampleDescription, "invalid sample description"},
    {Status::BadEditList, "a track's edit list holds an edit that no movie plays"},
    {Status::NotAMovie, "the file holds no movie"},
    {Status::Unsupported, "feature not supported"},
    {Status::OutputInUse, "the video output is in use"},
    {Status::HostEntryMissing, "the host library lacks an entry"},
    {Status::HostNotAvailable, "the host library is not available"},
    {Status::NoEncodableRates, "the format has no encodable rates"},
    {Status::AtomNotFound, "a required atom is missing"},
    {Status::DuplicateAtom, "the atom exists already"},
    {Status::BadAtom, "damaged atom"},
    {Status::BadAtomContainer, "invalid atom container"},
    {Status::OffsetTooLarge, "the file would outgrow its 32-bit offsets"},
    {Status::TimeBeforeTrack, "time before the track starts"},
    {Status::PropertyNotReadable, "the property cannot be read now"},
    {Status::PropertySizeMismatch, "wrong property size"},
    {Status::PropertyReadOnly, "the property is read-only"},
    {Status::NoSuchProperty, "no such property"},
    {Status::RefusedInThisState, "refused in the current state"},
    {Status::BadAudioConfiguration, "missing converter or mismatched channel layout"},
    {Status::BitRateTooLow, "bit rate too low"},
    {Status::CannotMakeAttributes, "cannot make the pixel-buffer attributes"},
    {Status::NoSuchAttribute, "unknown system attribute"},
    {Status::CodecError, "codec error"},
    {Status::NoCodec, "no codec for this format"},
    {Status::CodecCannotDo, "the codec cannot do this"},
    {Status::PictureTooLarge, "the picture is too large for its data"},
    {Status::CodecSpoolError, "the data does not fit or could not be moved"},
    {Status::CodecAborted, "stopped by the progress procedure"},
    {Status::BadCodecData, "bad compressed data"},
    {Status::ExtensionNotFound, "setting or extension not present"},
    {Status::UnsupportedSource, "unsupported depth or source"},
    {Status::ParameterDialogConfirmed, "the parameter dialog was confirmed"},
    {Status::CodecDroppedFrame, "the codec dropped the frame"},
    {Status::OutputNotOpen, "the video output has not begun"},
    {Status::BadInstance, "no such component instance"},
    {Status::BadSelector, "the component does not serve this request"},
};

}  // namespace

// The view returned points at a string literal, so it stays valid for the life of the program and
// nobody has to free it.
std::string_view StatusText(Status status) {
  // A linear search, because the codes are sparse, from 1 down to INT32_MIN + 0x8001, and cannot
  // serve as array indexes.
  for (const auto& [code, text] : kTexts) {
    if (code == status) return text;
  }
  // Reached by values that have no enumerator, which a Status can hold because ShortStatus casts
  // any 16-bit number to it. BadInstance, for example, is 0x80008001; ShortStatus keeps the low
  // half 0x8001, which widens back to -32767, matches no row and ends here.
  return "unknown error";
}

}  // namespace kv

/*
 * Opens the base decompressor for an instance, builds the zero-ended format list that preflight
 * hands to the host, and guards the lock state of the dither table.
 */
#include "image_codecs/common/decompressor.h"

#include "base/byte_writer.h"

namespace kv {

Status OpenBaseDecompressor(DecompressorGlobals& globals) {
  KV_TRY_ASSIGN(globals.base, OpenDefault(kImageDecompressorType, kBaseDecompressorSubtype));
  return ComponentSetTarget(globals.base, globals.self);
}

Status ForwardBusyToBaseCodec(DecompressorGlobals& globals, uint32_t sequenceId) {
  return ImageCodecBusy(globals.base, sequenceId);
}

Status ListDestinationFormats(DecompressorGlobals& globals, DecompressBandParams& params,
                              std::initializer_list<PixelFormat> formats) {
  ByteBuilder list;
  for (const PixelFormat format : formats) list.little<PixelFormat>(format);
  // The zero entry ends the list, so empty `formats` still give one entry.
  list.little<PixelFormat>(0);
  // Made at the first preflight and refilled at later ones; the record keeps ownership, and
  // `params` gets the same handle.
  if (!globals.wantedFormats) {
    KV_TRY_ASSIGN(globals.wantedFormats, NewHandle());
  }
  KV_TRY(SetHandleContents(globals.wantedFormats, list.written()));
  params.wantedFormats = globals.wantedFormats;
  return Status::Ok;
}

Status OfferDestinationFormats(DecompressorGlobals& globals, DecompressBandParams& params,
                               std::initializer_list<PixelFormat> formats) {
  KV_TRY(ListDestinationFormats(globals, params, formats));
  params.capabilities->wantedPixelSize = 0;
  return Status::Ok;
}

Status IndexedDitherTable::build(Handle colorTable) {
  // The lock belongs to the old table, so it goes before the host may replace that table through
  // the pointer.
  unlock();
  Handle table = table_.release();
  const Status status = HostMakeIndexedDitherTable(colorTable, &table);
  table_.reset(table);
  if (status != Status::Ok) table_.reset();
  return status;
}

void IndexedDitherTable::lock() {
  if (table_ && !locked_) locked_ = HostLockIndexedDitherTable(table_, true) == Status::Ok;
}

void IndexedDitherTable::unlock() {
  // The flag is cleared first, so a second unlock, such as the destructor's, does nothing.
  if (std::exchange(locked_, false)) Ignore(HostLockIndexedDitherTable(table_, false));
}

}  // namespace kv

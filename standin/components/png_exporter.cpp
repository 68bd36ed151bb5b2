// The graphics exporter for PNG files, on stb_image_write. Its one setting says whether they keep alpha.
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STB_IMAGE_WRITE_STATIC
#define STBI_WRITE_NO_STDIO
#include <stb/stb_image_write.h>

#include "host/data_handler.h"
#include "host/graphics_exporter.h"
#include "host/image_compression.h"
#include "host/movies.h"
#include "host/routine_table.h"
#include "standin/component_manager/registry.h"

namespace kv::standin {
namespace {

constexpr FourCC kDepthAtom = "dpth"_4cc;  // in the video settings: 16 bits, 24 or 32
constexpr int16_t kDepthWithAlpha = 32;
constexpr int16_t kDepthWithoutAlpha = 24;

// The setters only store what they are given, so they may come in any order, but input,
// description and output must all be set before DoExport. The span and both handles are borrowed:
// nothing here copies or frees them, so the caller has to keep them valid until the export is
// done.
struct PngExportGlobals {
  ComponentInstance self;
  int16_t depth = kDepthWithoutAlpha;
  ByteSpan input;
  Handle description = nullptr;
  Handle output = nullptr;
  FourCC outputType = 0;
};

Status SetInputData(PngExportGlobals& globals, const uint8_t* data, uint32_t size, Handle description) {
  // A null pointer makes an empty span whatever size comes with it, so no later code sees a length
  // without data.
  globals.input = {data, data ? size : 0};
  globals.description = description;
  return Status::Ok;
}

Status SetOutputDataRef(PngExportGlobals& globals, Handle dataRef, FourCC type) {
  globals.output = dataRef;
  globals.outputType = type;
  return Status::Ok;
}

// Puts the bytes into a newly created file from offset 0. The steps must keep this order, and the
// first that fails ends the export with its status. The status of the closing call is the result,
// so an error that shows only at the close still reaches the caller.
Status WriteWholeFile(const PngExportGlobals& globals, ByteSpan bytes) {
  KV_TRY_ASSIGN(const OwnedComponent file,
                OpenDataHandler(globals.output, globals.outputType, kDataHandlerWrites));
  KV_TRY(DataHandlerCreateFile(file, 0, 0));
  KV_TRY(DataHandlerOpenForWrite(file));
  KV_TRY(WriteDataAtOffset(file, 0, bytes));
  return DataHandlerCloseForWrite(file);
}

// Decompresses the input into an offscreen world, encodes that as a PNG in memory and then writes
// the file in one go. Nothing is created at the output until both decompression and encoding have
// succeeded.
Status DoExport(PngExportGlobals& globals, uint32_t* sizeWritten) {
  const auto* image = CheckedRecordOf<ImageFormatDescription>(globals.description);
  if (!image) return Status::BadParameter;
  const Rect bounds = image->bounds();
  // Both formats store red, green and blue in the byte order that stb_image_write expects, with
  // alpha last where it is kept, so the world's pixels go to the encoder without conversion.
  const PixelFormat format = globals.depth == kDepthWithAlpha ? pixel_format::kRgba : pixel_format::kRgb24;
  KV_TRY_ASSIGN(const OwnedWorld world, NewWorld(format, bounds));
  KV_TRY(HostDecompressImage(globals.input.data(), static_cast<int32_t>(globals.input.size()),
                             globals.description, HostGetOffscreenWorldPixelMap(world), &bounds, kCopyMode));

  const PixelMapRecord& map = PixelMapOf(world);
  int size = 0;
  // The world's own row length is passed because its rows may be longer than their pixels. The
  // channel count comes from the depth: 32 / 8 gives 4 for RGBA, 24 / 8 gives 3 for RGB. It must
  // agree with the format chosen above, or the encoder would misread every row.
  uint8_t* const png = stbi_write_png_to_mem(map.baseAddress, HostGetPixelMapRowBytes(map), bounds.width(),
                                             bounds.height(), globals.depth / 8, &size);
  if (!png) return Status::OutOfMemory;
  // The encoder allocates its result with malloc, so it is released with free, on every way out of
  // the function.
  const ScopeExit release([png] { std::free(png); });
  if (sizeWritten) *sizeWritten = static_cast<uint32_t>(size);
  return WriteWholeFile(globals, {png, static_cast<size_t>(size)});
}

Status GetDefaultExtension(FourCC* extension) {
  *extension = "PNG "_4cc;
  return Status::Ok;
}

Status SetSettings(PngExportGlobals& globals, AtomContainer container) {
  const std::optional<AtomRef> video = AtomRef(container).child(kVideoMedia);
  // Without a video atom or a depth inside it, the present setting stays. Any depth other than 32
  // counts as 24, so a request for 16 bits gives 24, and DoExport never meets a depth that is
  // neither 3 nor 4 whole bytes.
  if (const std::optional<int16_t> depth = video ? video->value<int16_t>(kDepthAtom) : std::nullopt)
    globals.depth = *depth == kDepthWithAlpha ? kDepthWithAlpha : kDepthWithoutAlpha;
  return Status::Ok;
}

// Builds the same nesting that SetSettings reads, the depth inside the video atom, so that
// settings saved here can be given back later. The container passes to the caller only at the end;
// if a step fails before that, it is disposed of here and the caller's pointer is left alone.
Status GetSettings(PngExportGlobals& globals, AtomContainer* container) {
  KV_TRY_ASSIGN(OwnedAtomContainer atoms, NewAtomContainer());
  KV_TRY(AtomRef(atoms).addValue<FourCC>(kImageFileTypeAtom, kPngFileType));
  KV_TRY_ASSIGN(const AtomRef video, AtomRef(atoms).addChild(kVideoMedia));
  KV_TRY(video.addValue<int16_t>(kDepthAtom, globals.depth));
  *container = atoms.release();
  return Status::Ok;
}

// clang-format off
constexpr auto kRoutines = RoutineTable<PngExportGlobals>(
    On<ComponentOpen, OpenWithInstanceStorage<PngExportGlobals>>,
    On<ComponentClose, CloseFreeInstanceStorage<PngExportGlobals>>,
    On<GraphicsExporterDoExport, DoExport>,
    On<GraphicsExporterGetDefaultExtension, GetDefaultExtension>,
    On<GraphicsExporterSetSettingsFromAtomContainer, SetSettings>,
    On<GraphicsExporterGetSettingsAsAtomContainer, GetSettings>,
    On<GraphicsExporterSetInputData, SetInputData>,
    On<GraphicsExporterSetOutputDataRef, SetOutputDataRef>);
// clang-format on

const BuiltInComponent kPngExporter(DispatchComponentCall<kRoutines>,
                                    {{kGraphicsExporterType, kPngFileType, kMakerCode}, "PNG"});

}  // namespace
}  // namespace kv::standin

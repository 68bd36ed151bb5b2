// JPEG reading on the Windows Imaging Component, the platform's own decoder, which answers every error as
// an HRESULT. It reports no warnings, so damaged headers and tables that it would conceal are refused by the
// structural check before it sees them; damage inside an entropy-coded segment it still conceals. Each read
// joins the thread to COM for its own span, so that the reader may move between threads.
#include <wincodec.h>
#include <windows.h>

#include "platform/jpeg_structure.h"
#include "platform/platform.h"

namespace kv {
namespace {

// Gives up one reference to a COM object when it leaves scope.
template <class Interface>
class ComReference {
 public:
  ComReference() = default;
  ComReference(const ComReference&) = delete;
  ComReference& operator=(const ComReference&) = delete;
  ~ComReference() {
    if (object_) object_->Release();
  }

  Interface** out() { return &object_; }
  Interface* operator->() const { return object_; }
  Interface* get() const { return object_; }

 private:
  Interface* object_ = nullptr;
};

// A thread may already be in COM in another apartment; that serves as well.
class ComSpan {
 public:
  ComSpan() : result_(CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ComSpan(const ComSpan&) = delete;
  ComSpan& operator=(const ComSpan&) = delete;
  ~ComSpan() {
    if (SUCCEEDED(result_)) CoUninitialize();
  }

  bool usable() const { return SUCCEEDED(result_) || result_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT result_;
};

}  // namespace

JpegReader::~JpegReader() = default;

Result<RgbaImage> JpegReader::read(ByteSpan stream, int mostWidth, int mostHeight) {
  if (!IsWellFormedJpeg(stream)) return Status::BadCodecData;
  // The imaging component is not relied on beyond the common samplings: the rest are refused as beyond
  // it, not as damaged.
  if (!HasCommonSampling(stream)) return Status::CodecCannotDo;
  const ComSpan com;
  if (!com.usable()) return Status::BadCodecData;
  ComReference<IWICImagingFactory> factory;
  if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                              reinterpret_cast<void**>(factory.out()))))
    return Status::BadCodecData;

  ComReference<IWICStream> input;
  ComReference<IWICBitmapDecoder> decoder;
  ComReference<IWICBitmapFrameDecode> frame;
  ComReference<IWICBitmapSource> rgba;
  UINT width = 0, height = 0;
  if (FAILED(factory->CreateStream(input.out())) ||
      FAILED(
          input->InitializeFromMemory(const_cast<BYTE*>(stream.data()), static_cast<DWORD>(stream.size()))) ||
      FAILED(factory->CreateDecoder(GUID_ContainerFormatJpeg, nullptr, decoder.out())) ||
      FAILED(decoder->Initialize(input.get(), WICDecodeMetadataCacheOnDemand)) ||
      FAILED(decoder->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&width, &height)))
    return Status::BadCodecData;
  if (width == 0 || height == 0 || width > static_cast<UINT>(mostWidth) ||
      height > static_cast<UINT>(mostHeight))
    return Status::BadCodecData;

  pixels_.resize(size_t{4} * width * height);
  if (FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppRGBA, frame.get(), rgba.out())) ||
      FAILED(rgba->CopyPixels(nullptr, 4 * width, static_cast<UINT>(pixels_.size()), pixels_.data())))
    return Status::BadCodecData;
  return RgbaImage{pixels_.data(), static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace kv

// The H.263 compressor's settings: as stored, as text, and in their dialog.
#pragma once

#include <cstdint>
#include <optional>

#include "h26x/common/picture.h"
#include "host/components.h"
#include "host/dialogs.h"

namespace kv::h26x {

// Both fields keep whatever value was stored, known or not.
struct H263Settings {
  // None when the format goes by the source's size, and for an unknown code.
  std::optional<PictureFormat> scaledFormat() const;

  FourCC scale = 0;  // 'sqcf', 'qcif' or 'cif '; 0 leaves a source that fits as it is
  uint32_t intraCycle = 0;
};

// A setting that the container lacks stays as it is.
Status ReadH263Settings(Handle container, H263Settings& settings);
Status WriteH263Settings(const H263Settings& settings, Handle container);

Result<OwnedHandle> DescribeH263Settings(ComponentInstance self, const H263Settings& settings);

// Lets the user change `settings`, and answers whether the dialog ended with OK.
Result<bool> RunH263SettingsDialog(ComponentInstance self, H263Settings& settings, ModalFilterProc filter);

}  // namespace kv::h26x

// The frame rate in an exporter's dialog: a text field, and beside it a pop-up of usual rates. An entry of
// the pop-up that is no number stands for the rate 0, which the field shows as no text.
#pragma once

#include <cstdint>
#include <optional>

#include "base/fixed.h"
#include "host/modal_dialog.h"

namespace kv {

struct FrameRateField {
  // Puts the rate into the field, selects it and fills the pop-up.
  void show(const DialogItems& dialog, Fixed rate) const;

  // For the dialog's filter. Refuses keys that belong in no number, and brings the pop-up up to date before
  // it opens.
  bool filter(DialogRef window, EventRecord* event, int16_t* itemHit) const;

  // For a hit of the pop-up: copies a new choice into the field.
  void takeChoice(const DialogItems& dialog) const;

  // For OK. Without an acceptable rate in the field, it beeps and selects what is wrong.
  std::optional<Fixed> read(const DialogItems& dialog) const;

  int16_t textItem;
  int16_t popupItem;
  int16_t rateListId;  // a 'STR#' resource
  bool allowsZero;
};

}  // namespace kv

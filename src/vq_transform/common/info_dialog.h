// A settings dialog that only informs: its texts come from the string list of the same id, a line names the
// version, and nothing but OK ends it.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/modal_dialog.h"

namespace kv {

class InfoDialog : public ModalDialog {
 public:
  struct ListedText {
    int16_t item;
    int16_t string;  // from 1
  };

  InfoDialog(ComponentInstance component, int16_t id) : ModalDialog(component, id, kPlainLook), id_(id) {}

  void setDialogItemFromList(ListedText text) const { setText(text.item, listed(text.string).view()); }
  void setControlTitleFromList(ListedText text) const { setTitle(text.item, listed(text.string).view()); }

  // Draws the listed text and `version` at that item, whenever the dialog is updated.
  void runWithVersionLine(ListedText prefix, std::string_view version);

 private:
  PString listed(int16_t string) const;

  int16_t id_;
};

}  // namespace kv

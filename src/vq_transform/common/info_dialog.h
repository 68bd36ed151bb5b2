// A settings dialog that only informs: its texts come from the string list of the same id, a line names the
// version, and nothing but OK ends it.
#pragma once

#include <cstdint>
#include <string_view>

#include "host/graphics_port.h"
#include "host/modal_dialog.h"

namespace kv {

class InfoDialog : public DialogItems {
 public:
  struct ListedText {
    int16_t item;
    int16_t string;  // from 1
  };

  // While it lives, the component's resource file is the current one and the dialog is the current port.
  InfoDialog(ComponentInstance component, int16_t id);

  // The failure of the resource file, or ResourceNotFound when the dialog cannot be built. Nothing else may
  // be used unless it is Ok.
  Status status() const;

  void setDialogItemFromList(ListedText text) const { setText(text.item, listed(text.string).view()); }
  void setControlTitleFromList(ListedText text) const { setTitle(text.item, listed(text.string).view()); }

  // Shows the dialog once and runs it until OK is hit. The listed text and `version` are drawn at that item
  // whenever the dialog is updated.
  void runWithVersionLine(ListedText prefix, std::string_view version);

 private:
  // Makes the port that was current at its making current again.
  class SavedPort {
   public:
    SavedPort() : saved_(HostGetGraphicsPort()) {}
    SavedPort(const SavedPort&) = delete;
    SavedPort& operator=(const SavedPort&) = delete;
    ~SavedPort() { HostSetGraphicsPort(saved_); }

   private:
    GraphicsPort saved_;
  };

  PString listed(int16_t string) const;

  // In the order of their making, so that the dialog goes first, then the resource file, then the port.
  SavedPort port_;
  ComponentResources resources_;
  Owned<DialogRef, HostDisposeDialog> owned_;
  int16_t id_;
};

}  // namespace kv

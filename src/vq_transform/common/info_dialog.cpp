/*
 * Builds a modal dialog from a component's resources and draws its version line from an event
 * filter. The parts of that line reach the filter as the dialog's user data, because the filter
 * has no access to the InfoDialog object. The host's modal loop calls it until OK ends the run.
 */
#include "vq_transform/common/info_dialog.h"

#include "host/drawing.h"

namespace kv {
namespace {

struct VersionLine {
  int16_t item;
  int16_t listId;
  int16_t string;
  std::string_view version;
};

// Leaves every event to the host, updates too. Within the update, the line is read and placed anew each
// time, and the port is given back before the update ends.
bool DrawVersionFilter(DialogRef dialog, EventRecord* event, int16_t*) {
  if (!event->isUpdateOf(dialog)) return false;
  const DialogItems items(dialog);
  const auto& line = items.userData<VersionLine>();

  HostBeginWindowUpdate(dialog);
  {
    const CurrentPort port(dialog);
    HostDrawControlsInRegion(dialog, nullptr);
    PString text;
    HostGetIndexedString(&text, line.listId, line.string);
    text.append(line.version);
    const Rect box = items.box(line.item);
    HostMovePenTo(box.left, box.top);
    HostDrawString(text);
  }
  HostEndWindowUpdate(dialog);
  return false;
}

}  // namespace

// Members are made in the order of their declaration, so the old port is saved before the new
// dialog becomes current. The base starts with null because owned_ does not exist yet when it is
// built.
InfoDialog::InfoDialog(ComponentInstance component, int16_t id)
    : DialogItems(nullptr),
      resources_(component),
      owned_(resources_.status() == Status::Ok ? HostNewDialog(id, nullptr, kInFrontOfAll) : nullptr),
      id_(id) {
  dialog_ = owned_;
  if (!dialog_) return;
  HostSetGraphicsPort(dialog_);
  HostSetDialogDefaultItem(dialog_, kOkButton);
}

Status InfoDialog::status() const {
  KV_TRY(resources_.status());
  return dialog_ ? Status::Ok : Status::ResourceNotFound;
}

// The record lives on this stack frame, so its pointer serves only while the loop below runs. A
// hit on another item goes round again.
void InfoDialog::runWithVersionLine(ListedText prefix, std::string_view version) {
  VersionLine line{prefix.item, id_, prefix.string, version};
  setUserData(&line);
  HostShowWindow(dialog_);
  for (int16_t item = 0; item != kOkButton;) HostRunModalDialog(DrawVersionFilter, &item);
}

PString InfoDialog::listed(int16_t string) const {
  PString text;
  HostGetIndexedString(&text, id_, string);
  return text;
}

}  // namespace kv

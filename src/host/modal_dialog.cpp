#include "host/modal_dialog.h"

#include "host/drawing.h"

namespace kv {
namespace {

DialogRef NewDialog(int16_t id, uint32_t look) {
  return look == ModalDialog::kPlainLook ? HostNewDialog(id, nullptr, kInFrontOfAll)
                                         : HostNewDialogFromResource(id, nullptr, kInFrontOfAll, look);
}

}  // namespace

ControlRef DialogItems::control(int16_t item) const {
  ControlRef found = nullptr;
  HostGetDialogItem(dialog_, item, nullptr, &found, nullptr);
  return found;
}

Rect DialogItems::box(int16_t item) const {
  Rect found;
  HostGetDialogItem(dialog_, item, nullptr, nullptr, &found);
  return found;
}

void DialogItems::setValue(int16_t item, int value) const {
  HostSetControlValue(control(item), static_cast<int16_t>(value));
}

void DialogItems::chooseRadio(int16_t first, int16_t last, int16_t chosen) const {
  for (int16_t item = first; item <= last; ++item) setChecked(item, item == chosen);
}

void DialogItems::setEnabled(int16_t item, bool on) const {
  HostHiliteControl(control(item), on ? kControlActive : kControlDimmed);
}

PString DialogItems::text(int16_t item) const {
  PString found;
  HostGetDialogItemText(control(item), &found);
  return found;
}

void DialogItems::setText(int16_t item, std::string_view text) const {
  HostSetDialogItemText(control(item), PString(text));
}

void DialogItems::setTitle(int16_t item, std::string_view title) const {
  HostSetControlTitle(control(item), PString(title));
}

void DialogItems::drawGroupFrame(int16_t item, int16_t titleItem) const {
  HostExcludeFromClip(box(titleItem));
  HostDrawItemFrame(box(item));
  HostRestoreClip();
}

ModalDialog::ModalDialog(ComponentInstance component, int16_t id, uint32_t look)
    : DialogItems(nullptr),
      resources_(component),
      owned_(resources_.status() == Status::Ok ? NewDialog(id, look) : nullptr),
      port_(owned_ ? owned_.get() : HostGetGraphicsPort()) {
  dialog_ = owned_;
  if (!dialog_) return;
  HostSetDialogDefaultItem(dialog_, kOkButton);
  HostSetDialogCancelItem(dialog_, kCancelButton);
}

Status ModalDialog::status() const {
  KV_TRY(resources_.status());
  return dialog_ ? Status::Ok : Status::ResourceNotFound;
}

int16_t ModalDialog::nextHit() const {
  HostShowWindow(dialog_);
  int16_t item = 0;
  HostRunModalDialog(filter_, &item);
  return item;
}

}  // namespace kv

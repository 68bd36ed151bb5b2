// The dialog for choosing an effect: OK, Cancel, a pop-up of the effects, and the title as a text. It takes
// its user's actions one at a time, whatever event it is fed.
#include "host/parameter_dialog.h"

#include <algorithm>
#include <memory>

#include "base/byte_writer.h"
#include "host/effects.h"
#include "host/modal_dialog.h"
#include "standin/core/services.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/effects/effects.h"
#include "standin/resource_files/resource_files.h"

namespace kv {

struct ParameterDialogRecord {
  AtomContainer effect;
  Owned<DialogRef, HostDisposeDialog> dialog;
};

namespace standin {
namespace {

constexpr int16_t kDialogId = 128;
constexpr int16_t kEffectPopup = 3;
constexpr int16_t kTitleText = 4;
constexpr FourCC kLastChoiceAtom = "pick"_4cc;

struct Choice {
  FourCC type;
  std::string_view name;
};

// In the order of the pop-up.
constexpr Choice kChoices[] = {{0, "None"}, {kInvertEffect, "Invert"}, {kFadeInEffect, "Fade In"}};

const Choice* ChoiceOf(AtomContainer effect) {
  const Choice* found =
      std::ranges::find(kChoices, AtomRef(effect).value<FourCC>(kEffectTypeAtom).value_or(0), &Choice::type);
  return found == std::end(kChoices) ? kChoices : found;
}

Status GetChoices(AtomContainer* made, int32_t, int32_t, uint32_t) {
  KV_TRY_ASSIGN(OwnedAtomContainer choices, NewAtomContainer());
  for (int32_t id = 1; id < std::ssize(kChoices); ++id) {
    KV_TRY(AtomRef(choices).addValue<FourCC>(kEffectChoiceType, kChoices[id].type, id));
    KV_TRY(AtomRef(choices).addData(kEffectChoiceName, ByteBuilder().text(kChoices[id].name).written(), id));
  }
  *made = choices.release();
  return Status::Ok;
}

Status Create(AtomContainer, AtomContainer effect, uint32_t, ParameterDialog* made) {
  const SavedResourceFile saved;
  const Owned<ResourceFile, HostCloseResourceFile> resources(
      OpenResourceFile(std::make_shared<const ResourceList>(ResourceList{
          Dialog(kDialogId, "Effects", {Button("OK"), Button("Cancel"), Popup(kDialogId), Label()}),
          Menu(kDialogId, {kChoices[0].name, kChoices[1].name, kChoices[2].name})})));
  auto record = std::make_unique<ParameterDialogRecord>(ParameterDialogRecord{effect});
  record->dialog.reset(HostNewDialog(kDialogId, nullptr, kInFrontOfAll));
  if (!record->dialog) return Status::OutOfMemory;
  DialogItems(record->dialog).setValue(kEffectPopup, static_cast<int>(ChoiceOf(effect) - kChoices) + 1);
  HostSetDialogDefaultItem(record->dialog, kOkButton);
  HostSetDialogCancelItem(record->dialog, kCancelButton);
  HostShowWindow(record->dialog);
  *made = record.release();
  return Status::Ok;
}

// Makes `container` hold just one number, or nothing for 0.
Status Refill(AtomContainer container, FourCC type, uint32_t value) {
  KV_TRY_ASSIGN(const OwnedAtomContainer fresh, NewAtomContainer());
  if (value != 0) KV_TRY(AtomRef(fresh).addValue<uint32_t>(type, value));
  return SetHandleContents(container, BytesOf(fresh));
}

Status DoAction(ParameterDialog record, ParameterDialogAction action, void* parameter) {
  const DialogItems dialog(record->dialog);
  const auto state = static_cast<AtomContainer>(parameter);
  if (action == ParameterDialogAction::SetTitle)
    dialog.setText(kTitleText, static_cast<const PString*>(parameter)->view());
  if (action == ParameterDialogAction::GetState)
    return Refill(state, kLastChoiceAtom, dialog.value(kEffectPopup));
  if (action == ParameterDialogAction::SetState && ChoiceOf(record->effect) == kChoices) {
    dialog.setValue(kEffectPopup,
                    static_cast<int16_t>(AtomRef(state).value<uint32_t>(kLastChoiceAtom).value_or(1)));
  }
  return Status::Ok;
}

Status TakeEvent(EventRecord*, ParameterDialog record) {
  int16_t item = 0;
  HostRunModalDialog(nullptr, &item);
  if (item != kOkButton) return item == kCancelButton ? Status::UserCancelled : Status::Ok;
  const int choice = std::clamp<int>(DialogItems(record->dialog).value(kEffectPopup), 1, std::size(kChoices));
  const bool stored = Refill(record->effect, kEffectTypeAtom, kChoices[choice - 1].type) == Status::Ok;
  return stored ? Status::ParameterDialogConfirmed : Status::UserCancelled;
}

Status GetSettingsText(AtomContainer effect, PString* text) {
  *text = PString(ChoiceOf(effect)->name);
  return Status::Ok;
}

bool GetNextEvent(uint16_t, EventRecord* event) {
  *event = {};
  return false;
}

const Services kServices{
    Serve(HostGetParameterDialogChoices, GetChoices),
    Serve(HostCreateParameterDialog, Create),
    Serve(HostDoParameterDialogAction, DoAction),
    Serve(HostIsParameterDialogEvent, TakeEvent),
    Serve(HostDismissParameterDialog, [](ParameterDialog record) { delete record; }),
    Serve(HostGetEffectSettingsText, GetSettingsText),
    Serve(HostRunPeriodicTasks, [] {}),
    Serve(HostGetNextEvent, GetNextEvent),
};

}  // namespace
}  // namespace standin
}  // namespace kv

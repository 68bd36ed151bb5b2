/*
 * Drives modal dialogs with scripted user actions and checks what the dialog code and its
 * callbacks see. A test queues clicks, keys and checks in script_ first, and dialog.run then plays
 * them, calling the handler with the items hit. Return ends a run with true and Escape with false.
 * The dialogs come from resources of a component that the fixture registers.
 */
#include "host/drawing.h"
#include "image_codecs/common/codec_settings_dialog.h"
#include "standin/dialogs/dialog_resources.h"
#include "support/dialog_script.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

using namespace standin;
using ::testing::ElementsAre;

constexpr int16_t kDialogId = -100;
constexpr int16_t kMenuId = -101;
// Values are positions in the dialog's item list, counted from 1. OK and Cancel take 1 and 2, so
// this order must follow the list below.
enum Item : int16_t { kBox = 3, kPopup, kName, kNumber, kSlider, kSummary };

class DialogTest : public HostTest {
 protected:
  const Component owner_ =
      StandInRegisterComponent({{"test"_4cc},
                                "Owner",
                                {Dialog(kDialogId, "Options",
                                        {Button("OK"), Button("Cancel"), CheckBox("Fast"), Popup(kMenuId),
                                         TextField("old"), TextField("12"), Slider(0, 100), UserItem()}),
                                 Menu(kMenuId, {"One", kMenuSeparator, "Two"})}},
                               [](ComponentCallBlock*, void*) { return 0; });
  DialogScript script_;
};

TEST_F(DialogTest, ControlsTakeWhatAUserCouldDoAndNothingElse) {
  ModalDialog dialog(owner_, kDialogId);
  ASSERT_OK(dialog.status());
  // Entry 2 is the separator, so the popup stays on entry 3, "Two". The slider holds 250 to its
  // maximum of 100.
  script_.choose(kPopup, "Two").choose(kPopup, 2).choose(kSlider, 250).click(kBox).click(kBox);
  // "nex" replaces "old", Backspace leaves "ne" and 'w' makes "new". Tab moves on and selects
  // "12", which the later '7' replaces.
  script_.type(kName, "nex").key(kBackspaceCharacter).key('w').key(kTabCharacter);
  script_.check([](const DialogView& view) {
    EXPECT_THAT(view[kPopup].menu, ElementsAre("One", "-", "Two"));
    EXPECT_EQ(view.selectedText, "12");
  });
  script_.key('7').key(kReturnCharacter);

  EXPECT_TRUE(dialog.run([&](int16_t item) {
    if (item != kBox) return;
    dialog.toggle(item);
    // Disabling the box makes the second scripted click miss; another hit would toggle it back
    // off.
    dialog.setEnabled(item, false);
  }));
  EXPECT_TRUE(dialog.checked(kBox));
  EXPECT_EQ(dialog.value(kPopup), 3);
  EXPECT_EQ(dialog.value(kSlider), 100);
  EXPECT_EQ(dialog.text(kName).view(), "new");
  EXPECT_EQ(dialog.text(kNumber).view(), "7");
}

TEST_F(DialogTest, UserItemsAreRedrawnOnlyWhenInvalid) {
  ModalDialog dialog(owner_, kDialogId);
  std::string summary = "before";
  dialog.setUserData(&summary);
  dialog.setDrawProc(kSummary, [](DialogRef window, int16_t item) {
    const DialogItems items(window);
    const auto& text = items.userData<std::string>();
    HostDrawTextInBox(text.data(), text.size(), items.box(item), kJustifyLeft);
  });
  const auto shows = [](std::string text) {
    // Captures the text by copy, because the check runs later, inside dialog.run.
    return [text](const DialogView& view) { EXPECT_EQ(view.textDrawnIn(kSummary), text); };
  };
  // The slider's hit changes the string but invalidates nothing, so the old text stays on screen
  // until the box's hit asks for a redraw.
  script_.click(kSlider).check(shows("before")).click(kBox).check(shows("after")).key(kEscapeCharacter);
  EXPECT_FALSE(dialog.run([&](int16_t item) {
    summary = "after";
    if (item == kBox) dialog.redraw(kSummary);
  }));
}

TEST_F(DialogTest, ACodecsCallerSeesWhatTheStandardFilterLeaves) {
  // Static because a lambda used as a plain function pointer cannot capture locals.
  static std::string keysSeen;
  keysSeen.clear();
  const ModalFilterProc callerFilter = [](DialogRef, EventRecord* event, int16_t* item) {
    if (!event->isKeyPress()) return false;
    keysSeen += static_cast<char>(event->character());
    *item = kBox;
    // For 'f' the filter claims the event and reports kBox. For 'x' it returns false, so the key
    // goes on to the text field and the hit is kName.
    return event->character() == 'f';
  };
  for (const ModalFilterProc filter : {callerFilter, ModalFilterProc{}}) {
    std::vector<int16_t> hits;
    script_.key('f').key('x').key(kReturnCharacter);
    const CodecSettingsDialog dialog(owner_, kDialogId, filter);
    EXPECT_TRUE(dialog.run([&](int16_t item) { hits.push_back(item); }));
    EXPECT_THAT(hits, ElementsAre(filter ? kBox : kName, kName));
  }
  // Return is absent because the standard filter takes it before the caller's filter is asked. The
  // round without a filter adds nothing.
  EXPECT_EQ(keysSeen, "fx");
}

TEST_F(DialogTest, AMissingDialogIsReportedAndTheOuterOneStaysCurrent) {
  const ModalDialog outer(owner_, kDialogId);
  const ResourceFile file = HostGetCurrentResourceFile();
  EXPECT_EQ(ModalDialog(owner_, 1).status(), Status::ResourceNotFound);
  // The codec dialog reports the same missing resource under a different status from ModalDialog.
  EXPECT_EQ(CodecSettingsDialog(owner_, 1, nullptr).status(), Status::OutOfMemory);
  // This dialog opens and closes within the statement, so the port and resource file checked next
  // must be the outer dialog's again.
  EXPECT_OK(ModalDialog(owner_, kDialogId).status());
  EXPECT_EQ(HostGetGraphicsPort(), outer.get());
  EXPECT_EQ(HostGetCurrentResourceFile(), file);
}

}  // namespace
}  // namespace kv::test

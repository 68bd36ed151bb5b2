// The real audio settings dialog, driven by messages from a timer of its own thread.
#include <windows.h>

#include <cstdlib>
#include <functional>

#include "host/std_audio.h"
#include "settings/audio/control_ids.h"
#include "support/host_test.h"

namespace kv::test {
namespace {

// A timer procedure takes no argument of the caller's, so the dialog and the script to play on it
// are shared here.
HWND dialog;
std::function<void()> user;

// Called from the dialog's own message loop at each tick, and does nothing until the window is up.
void CALLBACK PlayUser(HWND, UINT, UINT_PTR, DWORD) {
  const HWND found = FindWindowW(nullptr, L"Sound Settings");
  if (!user || !found || !IsWindowVisible(found)) return;
  dialog = found;
  // The script is taken out before it runs, so a tick that arrives while it handles messages
  // cannot start it again.
  std::exchange(user, nullptr)();
}

std::string TextOf(int id) {
  char text[64] = {};
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

// CB_SETCURSEL does not notify the parent, so the selection message is sent by hand. The search
// starts from -1, the top of the list.
void Choose(int id, const char* text) {
  const LRESULT index =
      SendDlgItemMessageA(dialog, id, CB_FINDSTRINGEXACT, ~0u, reinterpret_cast<LPARAM>(text));
  EXPECT_NE(index, CB_ERR) << text;
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, index, 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// Only tells the dialog of a click. The button itself is not pressed, so a check mark that changes
// is the dialog's doing.
void Click(int id) {
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
               reinterpret_cast<LPARAM>(GetDlgItem(dialog, id)));
}

// With KINOVAULT_DIALOG_PAUSE set, the dialog stays up for a person to look at.
void PauseIfAsked() {
  const char* seconds = std::getenv("KINOVAULT_DIALOG_PAUSE");
  for (const DWORD end = GetTickCount() + (seconds ? std::atoi(seconds) * 1000 : 0); GetTickCount() < end;
       Sleep(20)) {
    for (MSG message; PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE);) DispatchMessageW(&message);
  }
}

class AudioDialogOnWindows : public HostTest {
 protected:
  // Blocks until the dialog closes, so the script must end by closing it. The timer has no window,
  // and is stopped by the number that SetTimer gave.
  Status run(std::function<void()> play) {
    user = std::move(play);
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, PlayUser);
    const Status status = StdCompressionRequestSettings(audio_);
    KillTimer(nullptr, timer);
    return status;
  }

  AudioStreamFormat output() {
    return Must(GetProperty<AudioStreamFormat>(audio_, kStdAudioClass, kAudioOutputFormat));
  }

  OwnedComponent audio_ = Must(OpenDefault(kStdCompressionType, kStdAudioSubtype));
};

TEST_F(AudioDialogOnWindows, OkKeepsTheChoicesAndATypedRate) {
  ASSERT_OK(run([] {
    PauseIfAsked();
    Choose(KV_CHANNELS_LIST, "Mono");
    Choose(KV_SIZE_LIST, "8");
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, KV_FLOAT_BOX)));
    Click(KV_UNSIGNED_BOX);
    EXPECT_TRUE(IsDlgButtonChecked(dialog, KV_UNSIGNED_BOX));
    Choose(KV_FIRST_PARAMETER_LIST, "Best");
    // The rate is typed in kHz: 12.5 becomes 12500 below.
    SetDlgItemTextA(dialog, KV_RATE_LIST, "12.5");
    Click(IDOK);
  }));
  EXPECT_EQ(output(), (AudioStreamFormat{12500, kLinearPcmFormat, kPcmIsPacked, 1, 1, 1, 1, 8}));
  EXPECT_EQ(Must(GetProperty<uint32_t>(audio_, kStdAudioClass, kAudioRateQuality)), 127u);
}

TEST_F(AudioDialogOnWindows, GreyItemsAreSkippedAndCancelRestores) {
  const AudioStreamFormat before = output();
  const Status status = run([&] {
    Choose(KV_SIZE_LIST, "32");
    SendDlgItemMessageW(dialog, KV_SIZE_LIST, WM_KEYDOWN, VK_DOWN, 0);  // 64 is for floats
    EXPECT_EQ(TextOf(KV_SIZE_LIST), "32");
    SendDlgItemMessageW(dialog, KV_FORMAT_LIST, WM_KEYDOWN, VK_DOWN, 0);  // onto the separator
    EXPECT_EQ(TextOf(KV_FORMAT_LIST), "A-law 2:1");
    // Choices reach the component while the dialog is still open, so Cancel has to put the old
    // format back.
    EXPECT_EQ(output().format, "alaw"_4cc);
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, KV_SIZE_LIST)));
    Click(IDCANCEL);
  });
  EXPECT_EQ(status, Status::UserCancelled);
  EXPECT_EQ(output(), before);
}

TEST_F(AudioDialogOnWindows, AnyOtherEndThanOkIsAFailure) {
  // Ends the dialog without going through either button.
  EXPECT_EQ(run([] { EndDialog(dialog, 0); }), Status::BadParameter);
}

}  // namespace
}  // namespace kv::test

// Shows the audio settings form in the library's own dialog resource.
#include <windows.h>
// It needs the first.
#include <commctrl.h>

#include <map>

#include "host/events.h"
#include "settings/audio/control_ids.h"
#include "settings/audio/settings_form.h"

namespace kv {
namespace {

// Posted to the dialog by the form's onChange; the WM_APP range does not collide with the system's
// messages.
constexpr UINT kRefreshMessage = WM_APP;
constexpr int kNoId = -1;

// In dialog units.
constexpr int kMargin = 7;
constexpr int kGap = 4;
constexpr int kDialogWidth = 206;
constexpr int kFrameTop = 74;
constexpr int kRowsLeft = 2 * kMargin;
constexpr int kRowsRight = kDialogWidth - 2 * kMargin;
constexpr int kTextHeight = 8;
constexpr int kTextDrop = 3;  // puts a label on the line of its list's text
constexpr int kBoxHeight = 10;
constexpr int kControlHeight = 14;
// A combo box's height includes its dropped list, so lists are placed with this height although a
// row takes up only kControlHeight.
constexpr int kDroppedHeight = 120;
constexpr int kButtonWidth = 50;
constexpr int kLeastLabelWidth = 48;

// The host's texts are in the system's encoding, which is that of the "A" routines.
std::string TextOf(HWND window) {
  char text[256];
  // The returned length leaves out the terminator. A longer text is cut to 255 bytes, and a window
  // without text gives an empty string.
  return {text, static_cast<size_t>(GetWindowTextA(window, text, sizeof text))};
}

void DrawChoice(const DRAWITEMSTRUCT& item, const FormChoice& choice) {
  const bool selectable = choice.kind == FormChoice::Kind::Selectable;
  // Headings and other choices that can't be selected are not highlighted, even when the system
  // reports them as selected.
  const bool lit = selectable && (item.itemState & ODS_SELECTED);
  RECT box = item.rcItem;
  FillRect(item.hDC, &box, GetSysColorBrush(lit ? COLOR_HIGHLIGHT : COLOR_WINDOW));
  if (choice.kind == FormChoice::Kind::Separator) {
    // Leaves a line one pixel high in the middle: a box from 0 to 16 becomes one from 8 to 9.
    box.top = (box.top + box.bottom) / 2;
    box.bottom = box.top + 1;
    FrameRect(item.hDC, &box, static_cast<HBRUSH>(GetStockObject(LTGRAY_BRUSH)));
    return;
  }
  const int saved = SaveDC(item.hDC);
  SetBkMode(item.hDC, TRANSPARENT);
  SetTextColor(item.hDC, GetSysColor(lit          ? COLOR_HIGHLIGHTTEXT
                                     : selectable ? COLOR_WINDOWTEXT
                                                  : COLOR_GRAYTEXT));
  box.left += 2;
  DrawTextA(item.hDC, choice.text.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
  RestoreDC(item.hDC, saved);
  if (item.itemState & ODS_FOCUS) DrawFocusRect(item.hDC, &item.rcItem);
}

// Keeps the dialog's controls in step with the form. User input goes to the form, and refresh then
// reads all rows back, so the form alone decides what is shown. The object must outlive the
// window, which holds a pointer to it.
class SettingsView {
 public:
  SettingsView(Form& form, HWND owner) : form_(form), owner_(owner) {}

  static INT_PTR CALLBACK Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) SetWindowLongPtrW(dialog, DWLP_USER, lParam);
    auto* view = reinterpret_cast<SettingsView*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that come before WM_INITDIALOG find no view yet and are left to the system.
    if (!view) return FALSE;
    view->dialog_ = dialog;
    bool handled = true;
    const Status status = Guarded([&] {
      handled = view->handle(message, wParam, lParam);
      return Status::Ok;
    });
    // The lambda itself answers only Ok, so any other status comes from Guarded. The dialog then
    // closes instead of going on half updated.
    if (status != Status::Ok) view->fail();
    return handled;
  }

 private:
  bool handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_INITDIALOG:
        open();
        return true;
      case WM_COMMAND:
        // Commands are dropped after the end, and while refresh is filling the controls, so the
        // form does not take its own values for input.
        if (!ended_ && !refreshing_) command(LOWORD(wParam), HIWORD(wParam));
        return true;
      case kRefreshMessage:
        if (!ended_) refresh();
        return true;
      case WM_DRAWITEM:
        draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
        return true;
      case WM_MEASUREITEM:
        return true;
      case WM_DESTROY:
        // The callback holds this view, which is gone soon after the window, while the form lives
        // on.
        form_.onChange = nullptr;
        HostDetachNativeWindow(dialog_);
        return false;
      default:
        return false;
    }
  }

  void open() {
    const WindowRef hostWindow = HostAttachNativeWindow(dialog_, 0, 0);
    // Posts instead of refreshing at once, so a change reported in the middle of a form call is
    // shown after that call has returned.
    form_.onChange = [this] { PostMessageW(dialog_, kRefreshMessage, 0, 0); };
    refresh();
    comeForward();
    if (hostWindow) HostSelectWindow(hostWindow);
  }

  // Used at opening and again after the options button. It disables the owner, if there is one,
  // and makes this dialog the enabled and active window.
  void comeForward() {
    if (owner_) EnableWindow(owner_, FALSE);
    SetForegroundWindow(dialog_);
    EnableWindow(dialog_, TRUE);
    SetActiveWindow(dialog_);
  }

  void end(int result) {
    // EndDialog does not destroy the window at once, so messages can still arrive; the flag keeps
    // commands and posted refreshes from reaching the form.
    ended_ = true;
    EndDialog(dialog_, result);
  }

  void fail() {
    // The result is that of the Cancel button, so the caller receives UserCancelled.
    HostBeep(1);
    end(IDCANCEL);
  }

  void command(int id, int notification) {
    const auto shown = shown_.find(id);
    if (id == IDOK || id == IDCANCEL) {
      // The Enter key takes no focus from a rate that has just been typed.
      if (id == IDOK) form_.type(KV_RATE_LIST, TextOf(item(KV_RATE_LIST)));
      return end(id);
    }
    if (shown == shown_.end())
      return OutputDebugStringW(L"_StdAudioDialogHandleItem didn't understand that ctrl_id\n");

    if (shown->second.kind != FormRow::Kind::List) {
      if (notification != BN_CLICKED) return;
      form_.click(id);
      if (id == KV_OPTIONS_BUTTON) comeForward();
    } else if (notification == CBN_SELCHANGE || notification == CBN_CLOSEUP) {
      form_.choose(id, static_cast<int>(SendMessageW(item(id), CB_GETCURSEL, 0, 0)));
    } else if (id == KV_RATE_LIST && (notification == CBN_KILLFOCUS || notification == CBN_DROPDOWN)) {
      // Typed text is taken when the focus leaves and also when the list drops down, so the
      // choices shown there already reflect it.
      form_.type(id, TextOf(item(id)));
    } else {
      return;
    }
    refresh();
  }

  void draw(const DRAWITEMSTRUCT& drawn) {
    const auto row = shown_.find(static_cast<int>(drawn.CtlID));
    // An empty combo box is drawn with item -1, which as an unsigned number exceeds any size; it
    // and unknown controls get a blank choice.
    const bool exists = row != shown_.end() && drawn.itemID < row->second.choices.size();
    DrawChoice(drawn, exists ? row->second.choices[drawn.itemID] : FormChoice());
  }

  void refresh() {
    const std::vector<FormRow> rows = form_.rows();
    if (rows.empty()) return fail();
    refreshing_ = true;
    // The rows up to the box for advanced settings keep the places that the resource gives them.
    const auto advanced = std::ranges::find(rows, KV_ADVANCED_BOX, &FormRow::id);
    // The advanced box must be among the rows, as the span starts just after it.
    arrange({advanced + 1, rows.end()});
    for (const FormRow& row : rows) {
      if (row.id != 0) show(row);
    }
    refreshing_ = false;
  }

  // A list whose choices stay is not refilled, so that it can stay dropped down.
  void show(const FormRow& row) {
    const HWND control = item(row.id);
    // Recorded before the list is filled, because draw takes the choices from shown_. On first
    // sight the old row is empty, so any choices count as new.
    const FormRow old = std::exchange(shown_[row.id], row);
    EnableWindow(control, row.enabled);
    if (row.kind == FormRow::Kind::CheckBox)
      CheckDlgButton(dialog_, row.id, row.checked ? BST_CHECKED : BST_UNCHECKED);
    if (row.kind != FormRow::Kind::List) return;
    if (row.choices != old.choices) {
      SendMessageW(control, CB_RESETCONTENT, 0, 0);
      for (const FormChoice& choice : row.choices)
        SendMessageA(control, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.text.c_str()));
    }
    // Needed after a refill, which clears the selection. This message does not itself cause a
    // CBN_SELCHANGE.
    SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(row.selected), 0);
    // Typed text can differ from the selected choice. It is set only then, so that an unchanged
    // text keeps its caret; `selected` must be a valid index here.
    if (row.id == KV_RATE_LIST && TextOf(control) != row.choices[row.selected].text) {
      SetWindowTextA(control, row.choices[row.selected].text.c_str());
    }
  }

  // Stacks the rows in the frame, and fits the frame and the dialog to them.
  void arrange(std::span<const FormRow> rows) {
    int labelWidth = kLeastLabelWidth;
    int unitWidth = 0;
    for (const FormRow& row : rows) {
      if (row.kind != FormRow::Kind::List) continue;
      labelWidth = std::max(labelWidth, widthOf(row.label));
      unitWidth = std::max(unitWidth, widthOf(row.unit));
    }
    const int left = kRowsLeft + kMargin + labelWidth + kGap;
    // With labels at the least width, left is 14 + 7 + 48 + 4 = 73. A unit 20 wide then leaves 192
    // - 20 - 4 - 73 = 95 for the lists.
    const int width = std::max(kButtonWidth, kRowsRight - unitWidth - kGap - left);

    usedTexts_ = 0;
    // The frame starts the chain, so the rows follow it in tab order and the OK and Cancel buttons
    // come last.
    lastPlaced_ = item(KV_ROWS_FRAME);
    int top = kFrameTop + kMargin + kGap;
    for (const FormRow& row : rows) top += arrangeRow(row, top, left, width);
    // Labels left over from a longer arrangement are hidden and kept for later use.
    for (size_t i = usedTexts_; i < texts_.size(); ++i) ShowWindow(texts_[i], SW_HIDE);
    // The walk ends at the first id without a control, so it covers an unbroken run of ids from
    // the options button up.
    for (int id = KV_OPTIONS_BUTTON; item(id); ++id) {
      if (std::ranges::count(rows, id, &FormRow::id) == 0) ShowWindow(item(id), SW_HIDE);
    }

    // For a single heading, top goes from 85 to 97 and the buttons stand at 107. The frame then
    // ends at 100, a margin above them.
    const int buttonsTop = rows.empty() ? kFrameTop + kGap : top + kTextDrop + kMargin;
    place(item(IDOK), kDialogWidth - kMargin - 2 * kButtonWidth - kGap, buttonsTop, kButtonWidth,
          kControlHeight);
    place(item(IDCANCEL), kDialogWidth - kMargin - kButtonWidth, buttonsTop, kButtonWidth, kControlHeight);
    const RECT frame = pixels(kMargin, kFrameTop, kDialogWidth - 2 * kMargin, top + kTextDrop - kFrameTop);
    MoveWindow(item(KV_ROWS_FRAME), frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top,
               TRUE);
    ShowWindow(item(KV_ROWS_FRAME), rows.empty() ? SW_HIDE : SW_SHOW);
    resize(buttonsTop + kControlHeight + kMargin);
  }

  // Answers the row's height.
  int arrangeRow(const FormRow& row, int top, int left, int width) {
    switch (row.kind) {
      case FormRow::Kind::Heading:
        place(text(row.label, SS_LEFT), kRowsLeft, top, kRowsRight - kRowsLeft, kTextHeight);
        return kTextHeight + kGap;
      case FormRow::Kind::CheckBox:
        place(item(row.id), left, top, width, kBoxHeight);
        return kBoxHeight + kTextDrop;
      case FormRow::Kind::Button:
        place(item(row.id), left, top, kButtonWidth, kControlHeight);
        return kControlHeight + kGap;
      default:
        // A list's control is made when its row first appears; later arrangements hide and show
        // the same one.
        if (!item(row.id)) {
          create(L"COMBOBOX",
                 CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL | WS_TABSTOP, row.id);
        }
        place(text(row.label, SS_RIGHT), kRowsLeft, top + kTextDrop, left - kGap - kRowsLeft, kTextHeight);
        place(item(row.id), left, top, width, kDroppedHeight);
        place(text(row.unit, SS_LEFT), left + width + kGap, top + kTextDrop, widthOf(row.unit), kTextHeight);
        return kControlHeight + kGap;
    }
  }

  void resize(int height) {
    RECT window;
    RECT client;
    GetWindowRect(dialog_, &window);
    GetClientRect(dialog_, &client);
    // Measured on the client area and added to the whole window, whose borders stay the same. If
    // 230 pixels are wanted and there are 200, the window grows by 30; a negative growth shrinks
    // it.
    const int growth = pixels(0, 0, 0, height).bottom - client.bottom;
    if (growth == 0) return;
    SetWindowPos(dialog_, nullptr, 0, 0, window.right - window.left, window.bottom - window.top + growth,
                 SWP_NOMOVE | SWP_NOZORDER);
    InvalidateRect(dialog_, nullptr, TRUE);
  }

  // Controls are placed in the order in which the Tab key visits them.
  void place(HWND control, int left, int top, int width, int height) {
    const RECT box = pixels(left, top, width, height);
    // Puts the control behind the one placed before it and makes it the new last, so the order of
    // the calls is the tab order. It also shows controls that were hidden.
    SetWindowPos(control, std::exchange(lastPlaced_, control), box.left, box.top, box.right - box.left,
                 box.bottom - box.top, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOCOPYBITS);
  }

  // Reuses the windows of earlier arrangements.
  HWND text(const std::string& contents, DWORD alignment) {
    if (usedTexts_ == texts_.size()) texts_.push_back(create(L"STATIC", 0, kNoId));
    const HWND window = texts_[usedTexts_++];
    // A reused window may have been right-aligned before, so the old alignment is cleared first.
    // SS_NOPREFIX keeps an ampersand in a label visible.
    SetWindowLongW(window, GWL_STYLE,
                   (GetWindowLongW(window, GWL_STYLE) & ~SS_TYPEMASK) | SS_NOPREFIX | alignment);
    SetWindowTextA(window, contents.c_str());
    return window;
  }

  HWND create(const wchar_t* windowClass, DWORD style, int id) {
    const RECT box = pixels(0, 0, kButtonWidth, kDroppedHeight);
    // Created without WS_VISIBLE, so it stays unseen until place gives it its position.
    const HWND window = CreateWindowExW(0, windowClass, L"", WS_CHILD | style, 0, 0, box.right, box.bottom,
                                        dialog_, reinterpret_cast<HMENU>(id), nullptr, nullptr);
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font()), FALSE);
    return window;
  }

  int widthOf(const std::string& contents) const {
    SIZE size{};
    const HDC device = GetDC(dialog_);
    const HGDIOBJ old = SelectObject(device, font());
    GetTextExtentPoint32A(device, contents.c_str(), static_cast<int>(contents.size()), &size);
    SelectObject(device, old);
    ReleaseDC(dialog_, device);
    // Converts pixels to dialog units by the dialog's own width: if 206 units are 412 pixels, a
    // text of 50 pixels is 25 units, plus one against rounding down.
    return MulDiv(size.cx, kDialogWidth, pixels(0, 0, kDialogWidth, 0).right) + 1;
  }

  RECT pixels(int left, int top, int width, int height) const {
    RECT box{left, top, left + width, top + height};
    // Maps edges, not widths, so boxes that share an edge in dialog units share it in pixels too.
    MapDialogRect(dialog_, &box);
    return box;
  }

  HWND item(int id) const { return GetDlgItem(dialog_, id); }
  HFONT font() const {
    // The dialog's font, borrowed from a label in the resource, so it is not deleted here.
    return reinterpret_cast<HFONT>(SendMessageW(item(KV_FORMAT_LABEL), WM_GETFONT, 0, 0));
  }

  Form& form_;
  HWND owner_;
  HWND dialog_ = nullptr;
  // Each control's last shown row, by id: command looks up its kind there, draw its choices, and
  // show what has changed.
  std::map<int, FormRow> shown_;
  std::vector<HWND> texts_;
  size_t usedTexts_ = 0;
  HWND lastPlaced_ = nullptr;
  bool refreshing_ = false;  // what the controls report meanwhile is not the user's doing
  bool ended_ = false;
};

// Tries the given parent, then the active window, then the host's front window. A front window of
// null or -1 counts as none.
HWND OwnerFor(WindowRef parent) {
  if (parent) return static_cast<HWND>(HostGetNativeWindow(parent));
  if (const HWND active = GetActiveWindow()) return active;
  const WindowRef front = HostGetFrontWindow();
  const bool isWindow = front && reinterpret_cast<intptr_t>(front) != -1;
  return isWindow ? static_cast<HWND>(HostGetNativeWindow(front)) : nullptr;
}

}  // namespace

Status ShowAudioSettingsForm(Form& form, WindowRef parent) {
  const HWND owner = OwnerFor(parent);
  // The view gets an owner only when the caller named a parent, so a window found by OwnerFor is
  // not disabled or enabled by this code.
  SettingsView view(form, parent ? owner : nullptr);
  InitCommonControls();
  const INT_PTR result = DialogBoxParamW(reinterpret_cast<HINSTANCE>(GetLibraryModuleHandle()),
                                         MAKEINTRESOURCEW(KV_AUDIO_DIALOG), owner, SettingsView::Procedure,
                                         reinterpret_cast<LPARAM>(&view));
  // Read at once, before EnableWindow can replace it.
  const DWORD error = GetLastError();
  if (parent && owner) EnableWindow(owner, TRUE);
  if (result == IDOK) return Status::Ok;
  if (result == IDCANCEL) return Status::UserCancelled;
  // When the dialog could not be run (-1), a last error such as 5 is answered as status 5. Without
  // an error code, or with another result, the answer is BadParameter.
  return result == -1 && error != 0 ? static_cast<Status>(error) : Status::BadParameter;
}

}  // namespace kv

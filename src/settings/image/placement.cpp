// Where on the displays a dialog goes.
#include "host/displays.h"
#include "host/resources.h"
#include "settings/image/std_compression.h"

namespace kv {

// Centred across, but with only a third of the spare height above: a rect 300 high in a frame 900
// high starts 200 below its top.
Rect CentreRectInRect(const Rect& rect, const Rect& frame) {
  return Rect::At((frame.left + frame.right - rect.width()) / 2,
                  frame.top + (frame.height() - rect.height()) / 3, rect.width(), rect.height());
}

// On entry, where is a position or one of two special values; on success it holds the actual top
// left corner.
Status PositionRect(Rect* rect, Point* where) {
  if (!rect || !where) return Status::BadParameter;
  Rect frame;
  if (*where == kCenterOnMainDisplay) {
    HostGetDisplayDeviceRect(HostGetMainDisplayDevice(), &frame);
    // Only the top moves, so the rect is placed within the area below the menu bar.
    frame.top += HostGetMenuBarHeight();
    *rect = CentreRectInRect(*rect, frame);
  } else if (*where == kCenterOnBestDisplay) {
    KV_TRY(HostGetBestDeviceRect(nullptr, &frame));
    *rect = CentreRectInRect(*rect, frame);
  } else {
    *rect = Rect::At(where->h, where->v, rect->width(), rect->height());
  }
  *where = {rect->top, rect->left};
  return Status::Ok;
}

Status PositionDialog(int16_t dialogId, Point* where) {
  if (!where) return Status::BadParameter;
  ByteReader dialog(BytesOf(HostGetResource("DLOG"_4cc, dialogId)));
  Rect bounds = ReadBigRect(dialog);
  return dialog.ok() ? PositionRect(&bounds, where) : Status::Failed;
}

}  // namespace kv

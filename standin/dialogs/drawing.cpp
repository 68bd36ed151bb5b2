// Drawing into a dialog is recorded for its user to see; any other port keeps only its last text.
#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv::standin {
namespace {

template <class Work>
void InCurrentDialog(Work work) {
  if (auto* dialog = dynamic_cast<DialogRecord*>(&ThePort())) work(*dialog);
}

void RecordFrame(const Rect& box, bool active) {
  InCurrentDialog([&](DialogRecord& dialog) {
    dialog.drawings.push_back({Drawing::Kind::Frame, box, {}, !active, dialog.clippedOut});
  });
}

void RecordPaint(const Rect& box) {
  InCurrentDialog([&](DialogRecord& dialog) {
    dialog.drawings.push_back({.kind = Drawing::Kind::Paint, .box = box, .color = dialog.foreground});
  });
}

void RecordText(const void* text, size_t length, const Rect& box, int16_t justification) {
  GraphicsPortRecord& port = ThePort();
  port.lastText = {std::string(static_cast<const char*>(text), length),
                   box,
                   justification,
                   port.textStyle,
                   port.foreground,
                   port.background};
  InCurrentDialog([&](DialogRecord& dialog) {
    dialog.drawings.push_back({Drawing::Kind::Text, box, port.lastText->text,
                               port.textStyle.mode == kTextModeDimmed, dialog.clippedOut});
  });
}

int16_t WidthOf(const PString& text) {
  return static_cast<int16_t>(kCharacterWidth * text.size());
}

void DrawString(const PString& text) {
  InCurrentDialog([&](DialogRecord& dialog) {
    RecordText(text.characters, text.size(), Rect::At(dialog.pen.h, dialog.pen.v, 0, 0), kJustifyLeft);
    dialog.pen.h += WidthOf(text);
  });
}

void MovePenTo(int16_t h, int16_t v) {
  InCurrentDialog([=](DialogRecord& dialog) { dialog.pen = {v, h}; });
}

void ScreenPointToPort(Point* point) {
  InCurrentDialog([=](DialogRecord& dialog) {
    point->v -= dialog.origin.v;
    point->h -= dialog.origin.h;
  });
}

void ExcludeFromClip(const Rect& box) {
  InCurrentDialog([&](DialogRecord& dialog) { dialog.clippedOut.push_back(box); });
}

void RestoreClip() {
  InCurrentDialog([](DialogRecord& dialog) {
    if (!dialog.clippedOut.empty()) dialog.clippedOut.pop_back();
  });
}

const Services kServices{
    Serve(HostMovePenTo, MovePenTo),
    Serve(HostScreenPointToPort, ScreenPointToPort),
    Serve(HostExcludeFromClip, ExcludeFromClip),
    Serve(HostRestoreClip, RestoreClip),
    Serve(HostFrameRect, [](const Rect& box) { RecordFrame(box, true); }),
    Serve(HostDrawItemFrame, [](const Rect& box) { RecordFrame(box, true); }),
    Serve(HostPaintRect, RecordPaint),
    Serve(HostDrawBoxFrame, RecordFrame),
    Serve(HostDrawString, DrawString),
    Serve(HostDrawTextInBox, RecordText),
    Serve(HostMeasureStringWidth, WidthOf),
};

}  // namespace
}  // namespace kv::standin

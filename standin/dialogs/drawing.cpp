// Drawing into a dialog is recorded for its user to see; any other port keeps only its last text.
#include "standin/core/services.h"
#include "standin/dialogs/records.h"

namespace kv::standin {
namespace {

// Runs work only when the current port is a dialog. For another port the dynamic_cast gives null
// and the call does nothing, so the services below need no check of their own.
template <class Work>
void InCurrentDialog(Work work) {
  if (auto* dialog = dynamic_cast<DialogRecord*>(&ThePort())) work(*dialog);
}

void RecordFrame(const Rect& box, bool active) {
  InCurrentDialog([&](DialogRecord& dialog) {
    dialog.draw({.kind = Drawing::Kind::Frame, .box = box, .dimmed = !active});
  });
}

void RecordPaint(const Rect& box) {
  InCurrentDialog([&](DialogRecord& dialog) {
    dialog.draw({.kind = Drawing::Kind::Paint, .box = box, .color = dialog.foreground});
  });
}

void RecordText(const void* text, size_t length, const Rect& box, int16_t justification) {
  GraphicsPortRecord& port = ThePort();
  // Set for whatever port is current, before the step that needs a dialog; the drawing recorded
  // below takes its text from here.
  port.lastText = {std::string(static_cast<const char*>(text), length),
                   box,
                   justification,
                   port.textStyle,
                   port.foreground,
                   port.background};
  InCurrentDialog([&](DialogRecord& dialog) {
    dialog.draw({.kind = Drawing::Kind::Text,
                 .box = box,
                 .text = port.lastText->text,
                 .dimmed = port.textStyle.mode == kTextModeDimmed});
  });
}

int16_t WidthOf(const PString& text) {
  return static_cast<int16_t>(kCharacterWidth * text.size());
}

void DrawString(const PString& text) {
  InCurrentDialog([&](DialogRecord& dialog) {
    // The box has no size and only marks where the pen stands. As this runs inside
    // InCurrentDialog, a port that is not a dialog does not even get its lastText changed.
    RecordText(text.characters, text.size(), Rect::At(dialog.pen.h, dialog.pen.v, 0, 0), kJustifyLeft);
    // The pen moves on so that the next string follows this one: three characters drawn at h 10
    // leave it at 28.
    dialog.pen.h += WidthOf(text);
  });
}

void MovePenTo(int16_t h, int16_t v) {
  InCurrentDialog([=](DialogRecord& dialog) { dialog.pen = {v, h}; });
}

void ScreenPointToPort(Point* point) {
  InCurrentDialog([=](DialogRecord& dialog) {
    // The pointer is captured by value, but the caller's point is what changes. With the origin at
    // v 40, a screen v of 50 becomes 10.
    point->v -= dialog.origin.v;
    point->h -= dialog.origin.h;
  });
}

template <bool KeepsInside>
void Clip(const Rect& box) {
  InCurrentDialog([&](DialogRecord& dialog) {
    // One call adds exactly one step, which keeps clips and HostRestoreClip calls paired.
    dialog.clip.push_back({box, KeepsInside});
    dialog.steps.push_back({KeepsInside ? WindowStep::Kind::ClipTo : WindowStep::Kind::ClipOut, box});
  });
}

void RestoreClip() {
  InCurrentDialog([](DialogRecord& dialog) {
    // A restore with nothing left to undo changes no clip, yet it is still listed in steps.
    if (!dialog.clip.empty()) dialog.clip.pop_back();
    dialog.steps.push_back({WindowStep::Kind::RestoreClip, {}});
  });
}

const Services kServices{
    Serve(HostMovePenTo, MovePenTo),
    Serve(HostScreenPointToPort, ScreenPointToPort),
    Serve(HostExcludeFromClip, Clip<false>),
    Serve(HostClipToRect, Clip<true>),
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

void DialogRecord::draw(Drawing drawing) {
  for (const ClipStep& step : clip) {
    if (!step.keepsInside) {
      drawing.clippedOut.push_back(step.box);
    } else {
      // Boxes to stay inside narrow one another: 0 to 100 and then 50 to 150 leave 50 to 100.
      // Without such a step clippedTo stays empty, which means no limit.
      drawing.clippedTo = drawing.clippedTo ? drawing.clippedTo->intersect(step.box) : step.box;
    }
  }
  drawings.push_back(std::move(drawing));
}

}  // namespace kv::standin

#include "vq_transform/common/info_dialog.h"

#include "host/drawing.h"

namespace kv {
namespace {

struct VersionLine {
  int16_t item;
  PString text;
};

// Leaves every event to the host, updates too.
bool DrawVersionFilter(DialogRef dialog, EventRecord* event, int16_t*) {
  if (!event->isUpdateOf(dialog)) return false;
  const DialogItems items(dialog);
  const auto& line = items.userData<VersionLine>();
  const Rect box = items.box(line.item);

  HostBeginWindowUpdate(dialog);
  const CurrentPort port(dialog);
  HostDrawControlsInRegion(dialog, nullptr);
  HostMovePenTo(box.left, box.top);
  HostDrawString(line.text);
  HostEndWindowUpdate(dialog);
  return false;
}

}  // namespace

void InfoDialog::runWithVersionLine(ListedText prefix, std::string_view version) {
  VersionLine line{prefix.item, listed(prefix.string)};
  line.text.append(version);
  setUserData(&line);
  setFilter(DrawVersionFilter);
  while (nextHit() != kOkButton) {
  }
  setFilter(nullptr);
}

PString InfoDialog::listed(int16_t string) const {
  PString text;
  HostGetIndexedString(&text, id_, string);
  return text;
}

}  // namespace kv

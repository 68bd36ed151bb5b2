// One imaginary display.
#include "host/displays.h"

#include "standin/core/services.h"

namespace kv {

struct DisplayDeviceRecord {
  Rect bounds;
};

namespace standin {
namespace {

constexpr DisplayDeviceRecord kMainDisplay{Rect::OfSize(1024, 768)};
constexpr int16_t kMenuBarHeight = 20;

// Each thread has its own choice, which starts at the main display; setting it in one thread
// changes nothing for the others.
thread_local DisplayDevice currentDisplay = &kMainDisplay;

Status GetBestDeviceRect(DisplayDevice* device, Rect* rect) {
  if (!rect) return Status::BadParameter;
  // The device is optional, unlike the rectangle, which is checked before anything is written.
  if (device) *device = &kMainDisplay;
  *rect = kMainDisplay.bounds;
  // Only the caller's copy is cut, so the display's own bounds still include the menu bar's 20
  // rows.
  rect->top += kMenuBarHeight;
  return Status::Ok;
}

const Services kServices{
    Serve(HostGetMainDisplayDevice, [] { return &kMainDisplay; }),
    Serve(HostGetDisplayDevice, [] { return currentDisplay; }),
    Serve(HostSetDisplayDevice, [](DisplayDevice device) { currentDisplay = device; }),
    Serve(HostGetDisplayDeviceRect, [](DisplayDevice device, Rect* rect) { *rect = device->bounds; }),
    Serve(HostGetMenuBarHeight, [] { return kMenuBarHeight; }),
    Serve(HostGetBestDeviceRect, GetBestDeviceRect),
};

}  // namespace
}  // namespace standin
}  // namespace kv

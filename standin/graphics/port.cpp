/*
 * Keeps one current port for each thread and serves the host calls that set it or that read and
 * change its colours. The colour calls go through ThePort(), so they need no null check of their
 * own: with no port current they work on a spare record that belongs to the thread. A port's
 * destructor clears the pointer if it still names that port.
 */
#include "standin/graphics/port.h"

#include <utility>

#include "standin/core/services.h"

namespace kv {
namespace standin {
namespace {

thread_local GraphicsPort currentPort = nullptr;

// A number that names no standard colour leaves the colour as it is.
void SetForegroundStandardColor(int32_t color) {
  constexpr uint16_t kFull = 0xFFFF;
  constexpr std::pair<int32_t, RgbColor> kColors[] = {
      {kStandardWhite, {kFull, kFull, kFull}}, {kStandardBlack, {0, 0, 0}},
      {kStandardYellow, {kFull, kFull, 0}},    {kStandardMagenta, {kFull, 0, kFull}},
      {kStandardRed, {kFull, 0, 0}},           {kStandardCyan, {0, kFull, kFull}},
      {kStandardGreen, {0, kFull, 0}},         {kStandardBlue, {0, 0, kFull}}};
  for (const auto& [number, rgb] : kColors)
    if (number == color) ThePort().foreground = rgb;
}

const Services kServices{
    Serve(HostGetGraphicsPort, [] { return currentPort; }),
    Serve(HostSetGraphicsPort, [](GraphicsPort port) { currentPort = port; }),
    Serve(HostGetForegroundColor, [](RgbColor* color) { *color = ThePort().foreground; }),
    Serve(HostSetForegroundColor, [](const RgbColor& color) { ThePort().foreground = color; }),
    Serve(HostGetBackgroundColor, [](RgbColor* color) { *color = ThePort().background; }),
    Serve(HostSetBackgroundColor, [](const RgbColor& color) { ThePort().background = color; }),
    Serve(HostSetForegroundStandardColor, SetForegroundStandardColor),
};

}  // namespace

GraphicsPortRecord& ThePort() {
  // Colours set while no port is current stay in this record, so the thread can read them back.
  thread_local GraphicsPortRecord nowhere;
  return currentPort ? *currentPort : nowhere;
}

}  // namespace standin

GraphicsPortRecord::~GraphicsPortRecord() {
  if (standin::currentPort == this) standin::currentPort = nullptr;
}

}  // namespace kv

#include "standin/graphics/port.h"

#include "standin/core/services.h"

namespace kv {
namespace standin {
namespace {

thread_local GraphicsPort currentPort = nullptr;

const Services kServices{
    Serve(HostGetGraphicsPort, [] { return currentPort; }),
    Serve(HostSetGraphicsPort, [](GraphicsPort port) { currentPort = port; }),
    Serve(HostGetForegroundColor, [](RgbColor* color) { *color = ThePort().foreground; }),
    Serve(HostSetForegroundColor, [](const RgbColor& color) { ThePort().foreground = color; }),
    Serve(HostGetBackgroundColor, [](RgbColor* color) { *color = ThePort().background; }),
    Serve(HostSetBackgroundColor, [](const RgbColor& color) { ThePort().background = color; }),
};

}  // namespace

GraphicsPortRecord& ThePort() {
  thread_local GraphicsPortRecord nowhere;
  return currentPort ? *currentPort : nowhere;
}

}  // namespace standin

GraphicsPortRecord::~GraphicsPortRecord() {
  if (standin::currentPort == this) standin::currentPort = nullptr;
}

}  // namespace kv

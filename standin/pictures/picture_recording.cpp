// Recording a picture. A picture lies on white, and erasing is the only drawing that anything records, so the
// picture stays without images.
#include <utility>

#include "standin/core/services.h"
#include "standin/graphics/port.h"
#include "standin/pictures/picture_controls.h"

namespace kv::standin {
namespace {

// Keeps the drawing away from the port that was current.
struct Recording {
  GraphicsPortRecord port;
  CurrentPort current{&port};
};

thread_local Recording* recording = nullptr;

PictureHandle OpenPicture(const Rect& frame) {
  if (recording) Fatal("a picture is already being recorded");
  OwnedHandle picture;
  if (StandInNewPicture(frame, picture.out()) != Status::Ok) return nullptr;
  recording = new Recording;
  return picture.release();
}

const Services kServices{
    Serve(HostOpenPicture, OpenPicture),
    Serve(HostClosePicture, [] { delete std::exchange(recording, nullptr); }),
};

}  // namespace
}  // namespace kv::standin

/*
 * Defines an exporter of media links with its settings dialog and the two menus that the dialog's
 * popups show.
 */
#include "host/movie_exporter.h"
#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"

namespace kv::standin {
namespace {

// The settings dialog has the same number. That is no clash, since ids need to differ only within
// one type of resource.
constexpr int16_t kFullscreenMenu = -19167;
constexpr int16_t kLoopMenu = -19166;

// Three of the labels read "URL:", so only their position tells the fields apart. An item put in
// the middle would renumber the ones after it.
Resource SettingsDialog() {
  // clang-format off
  return Dialog(-19167, "Media Link Settings", {
      Button("OK"), Button("Cancel"),
      Label("URL:"), TextField(), Label("MIME type:"), TextField(),
      Label("Name:"), TextField(), Label("ID:"), TextField(), Label("Movie"), UserItem(),
      Label("Volume:"), Slider(0, 300), Popup(kFullscreenMenu, "Full screen:"), Popup(kLoopMenu, "Loop:"),
      CheckBox("Autoplay"), CheckBox("Controller"), CheckBox("Play every frame"), CheckBox("Quit when done"),
      CheckBox("Kiosk mode"), Label("Playback"), UserItem(),
      Label("URL:"), TextField(), Label("Next movie"), UserItem(),
      Label("URL:"), TextField(), Label("When clicked"), UserItem(),
      CheckBox("Write default values too")});
  // clang-format on
}

const LibraryComponent kMediaLink(
    "SpitEmbedComponentDispatch",
    {{kMovieExporterType, "kvlk"_4cc, kMakerCode},
     "Media Link",
     {SettingsDialog(), Menu(kFullscreenMenu, {"Off", "Normal", "Double", "Half", "Full", "Current"}),
      Menu(kLoopMenu, {"Off", "Loop", "Palindrome"})}});

}  // namespace
}  // namespace kv::standin

/*
 * Defines two movie exporters that have the same file type, flags and resources but different
 * entry points, makers and names. Resources runs once for each of them, so each owns its own copy
 * of the strings, the two dialogs and the menu.
 */
#include "host/movie_exporter.h"

#include "standin/component_manager/registry.h"
#include "standin/dialogs/dialog_resources.h"
#include "standin/resource_files/resource_files.h"

namespace kv::standin {
namespace {

constexpr uint32_t kFlags = kExportsFromProcedures | kMakesSourceProcedures;
constexpr int16_t kSaveStyleMenu = -19177;

// Three buttons read "Settings...", and their numbers tell them apart: 3 stands with the video
// controls, 6 with the sound controls and 16 beside the popup of save styles. The user items near
// the end of the first dialog surround these three groups. The Video check box, from 10 to 28,
// lies across the top edge of its group at 18 and so serves as its title.
std::vector<Resource> Resources() {
  return {StringList(-19174, {"Choose an Effect", "Effect: ", "Width: ", "Height: ", "", "", "Movie"}),
          Dialog(-19177, "Movie Settings",
                 {Button("OK").at(270, 370, 70, 20), Button("Cancel").at(190, 370, 70, 20),
                  Button("Settings...").at(20, 40, 90, 20), Button("Effect...").at(20, 68, 90, 20),
                  Button("Size...").at(20, 96, 90, 20), Button("Settings...").at(20, 200, 90, 20),
                  CheckBox("Video").at(20, 10, 70, 18), CheckBox("Sound").at(20, 170, 70, 18),
                  UserItem().at(120, 40, 210, 90), UserItem().at(120, 200, 210, 70),
                  CheckBox("Transcode where possible").at(20, 136, 200, 18), UserItem().at(10, 18, 330, 142),
                  UserItem().at(10, 178, 330, 102), CheckBox("Fast save").at(20, 290, 180, 18),
                  Popup(kSaveStyleMenu).at(20, 320, 210, 20), Button("Settings...").at(240, 320, 90, 20),
                  UserItem().at(10, 298, 330, 54)}),
          Menu(kSaveStyleMenu, {"Header first", "Header first, compressed", "With hint tracks"}),
          Dialog(-19170, "Export Size",
                 {Button("OK"), Button("Cancel"), RadioButton("Size of the source"),
                  RadioButton("Custom size"), Label("Width:"), Label("Height:"), TextField(), TextField()})};
}

// The other exporters take the first as their helper.
const LibraryComponent kMovie("SpitMovieComponentDispatch",
                              {{kMovieExporterType, kMovieFileType, kMakerCode, kFlags},
                               "Movie",
                               Resources()});
// A search by type and subtype alone fits this one as well as kMovie. Objects in one file are
// constructed in the order of their definitions, so kMovie comes first; keep that order.
const LibraryComponent kSoundConverterBuild("SpitMovieSoundMgrComponentDispatch",
                                            {{kMovieExporterType, kMovieFileType, "smgr"_4cc, kFlags},
                                             "Movie (sound converter)",
                                             Resources()});

}  // namespace
}  // namespace kv::standin

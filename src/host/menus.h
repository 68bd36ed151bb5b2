// Menus, which dialogs show in pop-up controls. Items count from 1.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/pstring.h"
#include "host/host_routine.h"
#include "host/owned.h"

namespace kv {

using MenuRef = struct MenuRecord*;

// As the text of a new item: a line that cannot be chosen.
inline constexpr std::string_view kMenuSeparator = "(-";

// As a place in the menu list: among the menus that only pop-ups show.
inline constexpr int16_t kPopupMenuList = -1;

template <uint16_t Index, class Signature>
using MenuRoutine = HostRoutine<HostGroup::Menus, Index, Signature>;

// clang-format off
// The caller owns the menu. Null when there is no such 'MENU' resource.
inline constexpr MenuRoutine<0x01, MenuRef(int16_t id)> HostGetMenuFromResource;
inline constexpr MenuRoutine<0x02, void(MenuRef)> HostDisposeMenu;
// A new pop-up control shows the listed menu of its id rather than one of its own.
inline constexpr MenuRoutine<0x03, void(MenuRef, int16_t before)> HostInsertMenuInList;
inline constexpr MenuRoutine<0x04, MenuRef(int16_t id)> HostGetMenuFromList;
inline constexpr MenuRoutine<0x05, void(int16_t id)> HostRemoveMenuFromList;
inline constexpr MenuRoutine<0x06, int16_t(MenuRef)> HostCountMenuItems;
// A leading '(' disables the new item; HostSetMenuItemText takes its text literally.
inline constexpr MenuRoutine<0x07, void(MenuRef, const PString&)> HostAppendMenuItem;
inline constexpr MenuRoutine<0x08, void(MenuRef, const PString&, int16_t after)> HostInsertMenuItem;
inline constexpr MenuRoutine<0x09, void(MenuRef, int16_t item)> HostDeleteMenuItem;
inline constexpr MenuRoutine<0x0A, void(MenuRef, int16_t item, PString*)> HostGetMenuItemText;
inline constexpr MenuRoutine<0x0B, void(MenuRef, int16_t item, const PString&)> HostSetMenuItemText;
// clang-format on

using OwnedMenu = Owned<MenuRef, HostDisposeMenu>;

}  // namespace kv

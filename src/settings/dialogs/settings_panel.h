// The image component's controls as a panel in the dialog of a capture channel. The settings come from the
// channel once, and go back to it when the panel is removed.
#pragma once

#include "host/video_channel.h"

namespace kv {

struct StdCompressionGlobals;

Status PanelGetItemList(Handle* itemList);
Status PanelGetItemListForSize(Handle* itemList, const Point* size);
Status PanelInstall(StdCompressionGlobals&, ComponentInstance channel, DialogRef, int16_t itemOffset);
Status PanelEvent(StdCompressionGlobals&, ComponentInstance channel, DialogRef, int16_t itemOffset,
                  EventRecord*, int16_t* itemHit, bool* handled);
int32_t PanelItemHit(StdCompressionGlobals&, ComponentInstance channel, DialogRef, int16_t itemOffset,
                     int16_t item);
Status PanelValidateInput(StdCompressionGlobals&, bool* ok);
Status PanelRemove(StdCompressionGlobals&, ComponentInstance channel);
Status PanelGetSettings(StdCompressionGlobals&, ComponentInstance channel, UserData*);
Status PanelSetSettings(StdCompressionGlobals&, ComponentInstance channel, UserData);

}  // namespace kv

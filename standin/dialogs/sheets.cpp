// The stand-in's dialogs have no window, so a sheet is a dialog like any other.
#include "host/sheets.h"

#include "standin/core/services.h"

namespace kv::standin {
namespace {

const Services kServices{
    Serve(HostAttachDialogAsSheet, [](DialogRef, const SheetRecord&) {}),
    Serve(HostDetachSheet, [](DialogRef) {}),
};

}  // namespace
}  // namespace kv::standin

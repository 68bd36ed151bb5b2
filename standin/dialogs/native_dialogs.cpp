// The stand-in's windows have no native ones, and it has no use for those of others.
#include "standin/core/accounting.h"
#include "standin/core/services.h"
#include "standin/dialogs/form_user.h"

namespace kv::standin {
namespace {

thread_local FormUser formUser;

const OnReset kReset([] { formUser = nullptr; });

const Services kServices{
    Serve(HostGetNativeWindow, [](WindowRef) -> NativeWindow { return nullptr; }),
    Serve(HostAttachNativeWindow, [](NativeWindow, uint32_t, uint32_t) -> WindowRef { return nullptr; }),
    Serve(HostDetachNativeWindow, [](NativeWindow) {}),
    Serve(HostSelectWindow, [](WindowRef) {}),
    Serve(HostRunFormWithoutWindow, [](Form& form) { return formUser && formUser(form); }),
    Serve(StandInSetFormUser, [](const FormUser& user) { formUser = user; }),
};

}  // namespace
}  // namespace kv::standin

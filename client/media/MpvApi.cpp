/*
 * Builds the process's one table of libmpv entry points. get() loads the library if needed, then
 * resolves each function by name into MpvApi's fields, and hands out the table only when every
 * name was found. The result, either the table or nullptr, is computed once and kept for the life
 * of the process, so a failure is not retried.
 */
#include "MpvApi.h"

#include "MediaLogging.h"
#include "MpvLibrary.h"

namespace {

template <typename F> bool bind(F &slot, const char *name)
{
    // The untyped address is cast to the exact pointer type the field was declared with from the
    // mpv headers.
    slot = reinterpret_cast<F>(MpvLibrary::resolve(name));
    if (!slot)
        qCWarning(lcMedia) << "libmpv lacks" << name;
    return slot != nullptr;
}

bool resolveAll(MpvApi &api)
{
    // Uses &= rather than && so every name is looked up and each missing one is logged, not just
    // the first.
    bool ok = true;
    ok &= bind(api.client_api_version, "mpv_client_api_version");
    ok &= bind(api.create, "mpv_create");
    ok &= bind(api.initialize, "mpv_initialize");
    ok &= bind(api.terminate_destroy, "mpv_terminate_destroy");
    ok &= bind(api.set_option_string, "mpv_set_option_string");
    ok &= bind(api.set_property_async, "mpv_set_property_async");
    ok &= bind(api.command_async, "mpv_command_async");
    ok &= bind(api.observe_property, "mpv_observe_property");
    ok &= bind(api.wait_event, "mpv_wait_event");
    ok &= bind(api.set_wakeup_callback, "mpv_set_wakeup_callback");
    ok &= bind(api.error_string, "mpv_error_string");
    ok &= bind(api.render_context_create, "mpv_render_context_create");
    ok &= bind(api.render_context_set_update_callback, "mpv_render_context_set_update_callback");
    ok &= bind(api.render_context_update, "mpv_render_context_update");
    ok &= bind(api.render_context_render, "mpv_render_context_render");
    ok &= bind(api.render_context_report_swap, "mpv_render_context_report_swap");
    ok &= bind(api.render_context_free, "mpv_render_context_free");
    return ok;
}

} // namespace

const MpvApi *MpvApi::get()
{
    // Resolved once, on first use; start-up has normally loaded the library already.
    static const MpvApi *table = []() -> const MpvApi * {
        if (!MpvLibrary::load()) {
            qCWarning(lcMedia) << "libmpv is not available:" << MpvLibrary::errorString();
            return nullptr;
        }
        static MpvApi api;
        return resolveAll(api) ? &api : nullptr;
    }();
    return table;
}

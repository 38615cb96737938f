#include "MpvHandle.h"

#include "MediaLogging.h"

#include <clocale>

std::atomic_int MpvHandle::s_live{0};

std::shared_ptr<MpvHandle> MpvHandle::create()
{
    const MpvApi *api = MpvApi::get();
    if (!api)
        return {};
    // mpv parses numbers with the C library and refuses to start under another LC_NUMERIC.
    std::setlocale(LC_NUMERIC, "C");
    mpv_handle *handle = api->create();
    if (!handle) {
        qCWarning(lcMedia) << "mpv_create failed";
        return {};
    }
    return std::shared_ptr<MpvHandle>(new MpvHandle(api, handle));
}

MpvHandle::MpvHandle(const MpvApi *api, mpv_handle *handle)
    : m_api(api)
    , m_handle(handle)
{
    ++s_live;
}

MpvHandle::~MpvHandle()
{
    // Stops the sound and joins mpv's threads; no event of this core is read after it.
    m_api->terminate_destroy(m_handle);
    --s_live;
}

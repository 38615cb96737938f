#pragma once

#include "MpvApi.h"

#include <atomic>
#include <memory>

// One mpv core. Shared between the player that drives it and a renderer on the scene graph's
// thread, which may outlive the player by a frame: mpv wants its render context freed before
// the core goes, so the last owner ends the core.
class MpvHandle
{
public:
    // A new core with the options set but not initialised; nullptr when mpv refuses.
    static std::shared_ptr<MpvHandle> create();
    ~MpvHandle();

    MpvHandle(const MpvHandle &) = delete;
    MpvHandle &operator=(const MpvHandle &) = delete;

    mpv_handle *get() const { return m_handle; }
    const MpvApi &api() const { return *m_api; }

    // How many cores are alive in this process; tests use it to see that players let go.
    static int liveCount() { return s_live.load(); }

private:
    MpvHandle(const MpvApi *api, mpv_handle *handle);

    const MpvApi *m_api;
    mpv_handle *m_handle;
    static std::atomic_int s_live;
};

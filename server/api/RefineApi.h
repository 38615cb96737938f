#pragma once

class ApiRouter;
struct ServiceContext;

// Refining a produced work: its shots, each shot's candidate pictures, choosing, deleting and
// restoring shots, repainting a picture, editing a shot's text, and assembling the video again.
class RefineApi
{
public:
    static void install(ApiRouter &router, ServiceContext &context);
};

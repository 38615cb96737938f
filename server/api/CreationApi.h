#pragma once

class ApiRouter;
struct ServiceContext;

// The creation catalogue, voice samples, music, the sensitive-word check, submission and the
// user's works.
class CreationApi
{
public:
    static void install(ApiRouter &router, ServiceContext &context);
};

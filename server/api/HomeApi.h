#pragma once

class ApiRouter;
struct ServiceContext;

// The home page's content: tutorials, live cards and booking, the floating tip, and the
// writing templates with the copywriting that writes an article from one.
class HomeApi
{
public:
    static void install(ApiRouter &router, ServiceContext &context);
};

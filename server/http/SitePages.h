#pragma once

class HttpServer;
struct ServiceContext;

// Pages outside the API: the agreements, the contact page, the product page, live rooms,
// and /media/ with byte ranges.
class SitePages
{
public:
    static void install(HttpServer &server, ServiceContext &context);
};

#pragma once

namespace httplib {
class Server;
}
struct ServiceContext;

// Pages outside the API: the agreements, the contact page, the product page, live rooms,
// and /media/ with byte ranges.
class SitePages
{
public:
    static void install(httplib::Server &server, ServiceContext &context);
};

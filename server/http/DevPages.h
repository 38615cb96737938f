#pragma once

class HttpServer;
struct ServiceContext;

// /dev/: the developer's window into the simulation — pending QR sign-ins (approve, cancel),
// recent SMS codes, WeChat authorisation codes and the production queue. Plain HTML forms.
class DevPages
{
public:
    static void install(HttpServer &server, ServiceContext &context);
};

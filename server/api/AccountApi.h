#pragma once

class ApiRouter;
struct ServiceContext;

// Sign-in (QR, guest, WeChat code), the user's record, phone binding, account deletion and
// the reports the client sends about itself.
class AccountApi
{
public:
    static void install(ApiRouter &router, ServiceContext &context);
};

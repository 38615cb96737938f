#pragma once

#include <QString>

class Accounts;
class MediaLibrary;
class QrSignIn;
class SeedCatalogue;
class SensitiveWords;
class SmsCodes;
class Store;
class Storyboard;
class WorkQueue;

// The parts of the service the request handlers share. Owned by QirvoServer.
struct ServiceContext
{
    Store &store;
    Accounts &accounts;
    SmsCodes &sms;
    QrSignIn &qr;
    const SeedCatalogue &catalogue;
    const SensitiveWords &sensitiveWords;
    WorkQueue &queue;
    MediaLibrary &media;
    Storyboard &storyboard;
};

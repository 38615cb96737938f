// Plays a client's part for tst_localservice: uses the user's own service as the client does at
// start-up (the running one, or one it starts), prints "ready PORT PID", and ends when its
// standard input closes, leaving the service to the clients still using it, as the client does
// when its window closes.
#include "LocalService.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments();
    if (arguments.size() != 4) {
        std::fprintf(stderr, "usage: localservice_helper SERVER DATA PORT\n");
        return 2;
    }
    LocalService::Options options;
    options.program = arguments.at(1);
    options.dataDir = arguments.at(2);
    options.preferredPort = quint16(arguments.at(3).toUInt());
    LocalService service(options);
    const bool ready = service.prepare()
        && (service.find() == LocalService::Found::Service ? service.attach() : service.start());
    if (!ready) {
        std::fprintf(stderr, "%s\n", qPrintable(service.errorString()));
        return 1;
    }
    std::printf("ready %u %lld\n", unsigned(service.port()), service.processId());
    std::fflush(stdout);
    std::thread input([&app] {
        for (std::string line; std::getline(std::cin, line);) { }
        QMetaObject::invokeMethod(&app, &QCoreApplication::quit, Qt::QueuedConnection);
    });
    input.detach();
    const int code = app.exec();
    service.handOver();
    return code;
}

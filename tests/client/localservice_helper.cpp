// Plays the client's part for tst_localservice: starts the local service as the client does,
// prints "PORT PID" and keeps running until it is killed.
#include "LocalService.h"

#include <QCoreApplication>

#include <cstdio>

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
    if (!service.start()) {
        std::fprintf(stderr, "%s\n", qPrintable(service.errorString()));
        return 1;
    }
    std::printf("ready %u %lld\n", unsigned(service.port()), service.processId());
    std::fflush(stdout);
    return app.exec();
}

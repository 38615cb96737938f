#pragma once

#include <QString>
#include <QStringList>

// Runs a tool (espeak-ng, ffmpeg) with an argument list, never through a shell.
namespace ChildProcess {

// At most this many tools run at once (one per processor core unless set); the others wait for
// a slot within their time limit. Every tool starts with the default signal handling and ends
// with the service.
void setMaxRunning(int count);

// True when the program ran and exited with status 0 within the time limit; otherwise
// false, with what went wrong (and the tool's own error output) in *error.
// `workingDirectory` (when given) lets arguments name files relative to it; `errorOutput`
// (when given) receives what the tool wrote on its error output, for tools that report there.
bool run(const QString &program, const QStringList &arguments, int timeoutMs, QString *error,
    const QString &workingDirectory = QString(), QByteArray *errorOutput = nullptr);

// Ends every running tool and refuses new ones, for a service that is shutting down; run()
// then reports the tool as interrupted.
void stopAll();
bool stopping();

} // namespace ChildProcess

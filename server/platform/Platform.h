#pragma once

class QProcess;

// What the service needs from the operating system beyond Qt and Asio, in one place.
namespace Platform {

// Raises the open-file limit as far as the system allows (many idle connections are cheap, but
// each is a descriptor); returns the limit now in effect, 0 where there is none to speak of.
long raiseOpenFileLimit();

// Before QProcess::start: the child starts with no blocked signals and the default actions,
// and ends when the service ends, however it ends.
void prepareChild(QProcess &process);
// After a successful start (where the tie to the service is made only then).
void adoptChild(QProcess &process);

} // namespace Platform

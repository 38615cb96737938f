#pragma once

// The platform's polite requests to stop (Ctrl+C and SIGTERM; on Windows Ctrl+C, Ctrl+Break,
// closing the console, signing off, shutting down), taken by one waiting thread instead of a
// signal handler, so that stopping may do anything a normal thread may. One per process.
class StopSignals
{
public:
    // Before any other thread starts: threads inherit what this sets up.
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // Blocks until a stop is requested (true) or cancelWait() is called (false).
    bool waitForStop();
    // Ends waitForStop(), from any thread; once the program has stopped on its own.
    void cancelWait();
    // Asks for a stop as the platform's signals do, from any thread (waitForStop() returns true).
    void requestStop();
};

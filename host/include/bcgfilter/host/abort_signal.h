// Ctrl-C and termination requests. The handlers only store into lock-free atomics (the
// process-wide "interrupted" flag and, during a run, the plug-in's abort flag) and write a byte
// into a pipe, so they are safe at any moment. They do not restart the call they interrupt, and
// a watcher thread reading that pipe ends the process when it has not ended by itself soon
// after the signal: a call that waits on something that never comes cannot hold it.
#pragma once

#include <csignal>
#include <cstdint>
#include <string>

namespace bcg {

// How long after a signal the process may take to end by itself.
inline constexpr int kForcedEndMilliseconds = 400;

void InstallAbortHandlers();  // SIGINT and SIGTERM
bool Interrupted();
// Stops what is under way as a signal would: the Python module when its interpreter exits.
void StopAsIfInterrupted();

// While it lives, a signal also raises this abort flag of a run.
class AbortFlagBinding {
public:
    explicit AbortFlagBinding(int32_t& flag);
    ~AbortFlagBinding();
    AbortFlagBinding(const AbortFlagBinding&) = delete;
    AbortFlagBinding& operator=(const AbortFlagBinding&) = delete;
};

// While it lives, the file at path is removed if a signal has to end the process before the
// code that made it could remove it.
class RemovedOnForcedEnd {
public:
    explicit RemovedOnForcedEnd(std::string path);
    ~RemovedOnForcedEnd();
    RemovedOnForcedEnd(const RemovedOnForcedEnd&) = delete;
    RemovedOnForcedEnd& operator=(const RemovedOnForcedEnd&) = delete;

private:
    std::string path_;
};

// While it lives, SIGINT and SIGTERM end the process at once: used around the modal settings
// dialog, which cannot poll a flag and before which nothing has been written. The handlers
// found are put back afterwards (a Python process keeps its own).
class DefaultSignals {
public:
    DefaultSignals();
    ~DefaultSignals();
    DefaultSignals(const DefaultSignals&) = delete;
    DefaultSignals& operator=(const DefaultSignals&) = delete;

private:
    struct sigaction interrupt_ {
    }, terminate_{};
};

}  // namespace bcg

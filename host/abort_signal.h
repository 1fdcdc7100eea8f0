// Ctrl-C and termination requests. The handlers only store into lock-free atomics (the
// process-wide "interrupted" flag and, during a run, the plug-in's abort flag), so they are
// safe at any moment.
#pragma once

#include <cstdint>

namespace bcg {

void InstallAbortHandlers();  // SIGINT and SIGTERM
bool Interrupted();

// While it lives, a signal also raises this abort flag of a run.
class AbortFlagBinding {
public:
    explicit AbortFlagBinding(int32_t& flag);
    ~AbortFlagBinding();
    AbortFlagBinding(const AbortFlagBinding&) = delete;
    AbortFlagBinding& operator=(const AbortFlagBinding&) = delete;
};

// While it lives, SIGINT and SIGTERM end the process at once: used around the modal settings
// dialog, which cannot poll a flag and before which nothing has been written.
class DefaultSignals {
public:
    DefaultSignals();
    ~DefaultSignals();
    DefaultSignals(const DefaultSignals&) = delete;
    DefaultSignals& operator=(const DefaultSignals&) = delete;
};

}  // namespace bcg

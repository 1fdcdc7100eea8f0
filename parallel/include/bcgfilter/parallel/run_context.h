// A filter's own parameters for its core function, beside the C record: the run's context.
//
// A filter whose core needs more than the record holds (its own settings, a table it computed)
// makes the context current on the thread that calls an executor; the executors hand it on to
// every thread that runs a task of that call, for as long as the task runs. The core reads it
// with CurrentRunContext(), so the record and the core function's signature stay as the C
// boundary has them.
#pragma once

namespace FilterSpace {

// The context of the run the calling thread works on, or null outside such a run (a host
// calling the FilterCore entry point itself brings none).
const void* CurrentRunContext();

// Makes `context` current on this thread until the scope ends, then the one before it again.
class RunContextScope {
public:
    // Makes context current on this thread.
    explicit RunContextScope(const void* context);
    ~RunContextScope();
    RunContextScope(const RunContextScope&) = delete;
    RunContextScope& operator=(const RunContextScope&) = delete;

private:
    const void* previous_;
};

}  // namespace FilterSpace

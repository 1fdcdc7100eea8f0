// The argument and environment arrays that posix_spawn takes, for tests that run programs.
#pragma once

#include <unistd.h>

#include <string>
#include <vector>

namespace FilterSpace::test {

// argv from args; envp from env followed by this process's own environment. Both point into the
// strings of args and env, which must outlive them and not change.
struct SpawnArrays {
    std::vector<char*> argv;
    std::vector<char*> envp;

    SpawnArrays(std::vector<std::string>& args, std::vector<std::string>& env) {
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
    }
};

}  // namespace FilterSpace::test

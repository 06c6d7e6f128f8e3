#pragma once
// Runs a program with a given environment change and returns its exit status,
// standard output and standard error. A program that outlives `timeoutSeconds` is killed and
// reported with status -1, so a hang fails the test instead of blocking it.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

struct ProgramResult {
    int status = -1;
    std::string out;
    std::string err;
};

// This process's environment with `env` applied: variables to set (a value) or
// to remove (nullopt); the rest is inherited. As "NAME=value" texts.
inline std::vector<std::string>
environmentWith(const std::map<std::string, std::optional<std::string>>& env) {
    std::vector<std::string> vars;
    for (char** e = environ; *e; ++e) {
        const std::string v = *e;
        if (!env.count(v.substr(0, v.find('=')))) vars.push_back(v);
    }
    for (const auto& [k, v] : env)
        if (v) vars.push_back(k + "=" + *v);
    return vars;
}

// `env`: as for environmentWith.
inline ProgramResult runProgram(const std::vector<std::string>& argv,
                                const std::map<std::string, std::optional<std::string>>& env,
                                int timeoutSeconds = 30) {
    std::vector<std::string> vars = environmentWith(env);
    std::vector<char*> envp, args;
    for (auto& v : vars)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<std::string> a = argv;
    for (auto& s : a)
        args.push_back(s.data());
    args.push_back(nullptr);

    ProgramResult r;
    int fds[2], errFds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return r;
    if (pipe2(errFds, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return r;
    }
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, errFds[1], 2);
    pid_t pid;
    const int rc = posix_spawn(&pid, args[0], &fa, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    close(fds[1]);
    close(errFds[1]);
    if (rc != 0) {
        close(fds[0]);
        close(errFds[0]);
        return r;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    bool timedOut = false;
    char buf[4096];
    pollfd p[2] = {{fds[0], POLLIN, 0}, {errFds[0], POLLIN, 0}};
    std::string* sinks[2] = {&r.out, &r.err};
    while (p[0].fd >= 0 || p[1].fd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        if (poll(p, 2, int(left.count())) <= 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (p[i].fd < 0 || !p[i].revents) continue;
            const ssize_t n = read(p[i].fd, buf, sizeof buf);
            if (n <= 0) {
                close(p[i].fd);
                p[i].fd = -1; // poll skips negative descriptors
                continue;
            }
            sinks[i]->append(buf, std::size_t(n));
        }
    }
    for (const pollfd& q : p)
        if (q.fd >= 0) close(q.fd);
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = !timedOut && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// python3-dbusmock's NetworkManager on a private system bus (NetworkManagerMock.py), for
// the tests of the links NetworkManager runs: started with its bus, driven by lines, and
// ended with its bus when the object goes.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

class NetworkManagerMock {
public:
    NetworkManagerMock() {
        int in[2];
        int out[2];
        if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        std::string python = "/usr/bin/python3";
        std::string script = NETWORK_MANAGER_MOCK;
        char* argv[] = {python.data(), script.data(), nullptr};
        if (posix_spawn(&pid_, argv[0], &actions, nullptr, argv, environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        commands_ = fdopen(in[1], "w");
        answers_ = fdopen(out[0], "r");
        address_ = ReadLine();
    }
    ~NetworkManagerMock() {
        if (commands_) std::fclose(commands_);  // the mock's end, and its bus's
        if (answers_) std::fclose(answers_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }
    NetworkManagerMock(const NetworkManagerMock&) = delete;
    NetworkManagerMock& operator=(const NetworkManagerMock&) = delete;

    const std::string& Address() const { return address_; }
    // Sends a command and returns its answer.
    std::string Ask(const char* command) {
        std::fprintf(commands_, "%s\n", command);
        std::fflush(commands_);
        return ReadLine();
    }

private:
    std::string ReadLine() {
        std::string line;
        for (int c; answers_ && (c = std::fgetc(answers_)) != EOF && c != '\n';) line += static_cast<char>(c);
        return line;
    }

    pid_t pid_ = -1;
    std::FILE* commands_ = nullptr;
    std::FILE* answers_ = nullptr;
    std::string address_;
};

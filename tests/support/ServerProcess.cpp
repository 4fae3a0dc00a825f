/*
 * Starts a child with its stdin and stdout on one end of a socket pair and reads the port it
 * prints from the other. The parent keeps its end open for as long as the server shall live.
 */
#include "tests/support/ServerProcess.h"

#include "tests/support/Basics.h"

#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <csignal>
#include <cstdio>
#include <stdexcept>

ServerProcess::ServerProcess() : ServerProcess(std::vector<std::string>{TEST_SERVER}) {}

ServerProcess::ServerProcess(std::vector<std::string> command) {
    std::array<int, 2> ends{};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data());
    channel = ends[0];

    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (std::string& word : command)
        arguments.push_back(word.data());
    // The argument list must end in a null pointer.
    arguments.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    const int error = posix_spawn(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy closed, a child that dies early ends the read below instead of
    // leaving it waiting.
    close(ends[1]);

    // Reading at most 15 characters leaves a zero at the end for stoi.
    std::array<char, 16> line{};
    if (error != 0 || read(channel, line.data(), line.size() - 1) <= 0)
        throw std::runtime_error("Failed to start " + command[0]);
    port = static_cast<std::uint16_t>(std::stoi(line.data()));
}

ServerProcess::~ServerProcess() {
    kill(child, SIGKILL);
    // Reaps the child, which would otherwise remain as a zombie.
    waitpid(child, nullptr, 0);
    close(channel);
}

void ServerProcess::Serve(std::uint16_t port) {
    std::filesystem::remove_all(ScratchFolder()); // Being killed leaves no chance to.
    std::printf("%d\n", port);
    // Output to a socket is buffered, and the parent waits for this line.
    std::fflush(stdout);
    while (std::getchar() != EOF) {
    }
}

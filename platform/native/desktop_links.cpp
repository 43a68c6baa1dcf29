// Desktop backend of the links: the freedesktop opener, started directly with the URL as its
// own argument (never through a shell), and no phone apps to ask about.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "platform/links.h"
#include "platform/log.h"

extern char** environ;

namespace engine::Links::Backend {

bool Launch(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        Log::Warning(fmt::format("Links: cannot start xdg-open: {}", std::strerror(rc)));
        return false;
    }
    // The opener returns quickly once the browser or mail client is up; reap it off the main
    // thread so that no zombie is left and the frame never waits for it.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return true;
}

bool IsInstalled(const std::string&) { return false; }

}  // namespace engine::Links::Backend

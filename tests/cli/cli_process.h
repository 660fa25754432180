#pragma once

// arflow-cli as a user runs it: a separate process, its output and its
// status, run as the test's own user or as an ordinary one.

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fault_injection.h"
#include "tests/scratch_folder.h"

extern char** environ;

namespace arflow::testing_cli {

struct Outcome {
  int status = -1;  // the exit status; -1 when the process was killed or never ran
  std::string out, err;
};

enum class CliUser {
  kSelf,
  // kOrdinaryUser when the tests run as root, who ignores permissions.
  kOrdinary,
};

// The standard output goes to stdout_path when one is given, and then
// Outcome::out is empty; the standard input comes from stdin_path when one
// is given.
inline Outcome RunCli(const std::vector<std::string>& args, CliUser user = CliUser::kSelf,
                      const std::string& stdout_path = "", const std::string& stdin_path = "") {
  testing_files::ScratchFolder logs;
  const std::string out = stdout_path.empty() ? logs.Path("stdout") : stdout_path;
  const std::string err = logs.Path("stderr");
  const bool drop = user == CliUser::kOrdinary && ::geteuid() == 0;

  // The ordinary user may not reach the build folder: the program is copied
  // where everybody may run it.
  std::string program = ARFLOW_CLI_PATH;
  if (drop) {
    std::filesystem::permissions(logs.Path(""), std::filesystem::perms::all);
    program = logs.Path("arflow-cli");
    std::filesystem::copy_file(ARFLOW_CLI_PATH, program);
  }

  // Everything the child needs is made before fork: between fork and exec it
  // may only make system calls.
  std::vector<std::string> words = {program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const int out_fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int err_fd = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  const int in_fd = stdin_path.empty() ? -1 : ::open(stdin_path.c_str(), O_RDONLY | O_CLOEXEC);

  Outcome outcome;
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::dup2(out_fd, 1) < 0 || ::dup2(err_fd, 2) < 0) ::_exit(126);
    if (in_fd >= 0 && ::dup2(in_fd, 0) < 0) ::_exit(126);
    if (drop && (::setgroups(0, nullptr) != 0 || ::setgid(testing_files::kOrdinaryGroup) != 0 ||
                 ::setuid(testing_files::kOrdinaryUser) != 0)) {
      ::_exit(126);
    }
    ::execve(program.c_str(), argv.data(), environ);
    ::_exit(127);
  }
  ::close(out_fd);
  ::close(err_fd);
  if (in_fd >= 0) ::close(in_fd);
  if (pid > 0) {
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    outcome.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  }
  if (stdout_path.empty()) outcome.out = testing_files::ReadBytes(out);
  outcome.err = testing_files::ReadBytes(err);
  return outcome;
}

}  // namespace arflow::testing_cli

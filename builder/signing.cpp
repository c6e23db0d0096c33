/*
 * Expands the signing command template into an argument list, runs it as a child process and swaps
 * the tool's output over the unsigned setup. SignSetup drives the order: clear the old temporary
 * file, expand the arguments, run and wait, check the exit code and the output, rename. Once the
 * arguments are built, every failure leaves through one lambda that tries to delete both files.
 */
#include "builder/signing.h"

#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <spawn.h>
#include <sys/wait.h>
extern char** environ;
#endif

namespace tbuild {
namespace fs = std::filesystem;

namespace {

// Searching resumes after the inserted text, so a value that itself contains the placeholder is
// not expanded again and the loop ends.
void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
}

// The exit code, or -1 when the program could not be started or did not end by itself.
int RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
#ifdef _WIN32
  // The C runtime joins the arguments into one command line: quote them.
  std::vector<std::string> quoted;
  for (const std::string& a : args) {
    std::string q = "\"";
    for (char c : a) q += c == '"' ? std::string("\\\"") : std::string(1, c);
    quoted.push_back(q + "\"");
  }
  // Pointers are taken only once `quoted` is complete: growing that vector could move its strings
  // and leave earlier c_str() pointers dangling.
  std::vector<const char*> qargv;
  for (const std::string& q : quoted) qargv.push_back(q.c_str());
  qargv.push_back(nullptr);
  const intptr_t code = _spawnvp(_P_WAIT, argv[0], qargv.data());
  return code < 0 ? -1 : int(code);
#else
  pid_t pid = 0;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  // A signal can interrupt the wait with EINTR while the child still runs, so the wait is
  // repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return -1;
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

}  // namespace

std::vector<std::string> SigningArguments(const SigningSettings& signing, const std::string& input,
                                          const std::string& output) {
  std::vector<std::string> args;
  std::string current;
  // `started` is kept apart from the text so that "" yields an empty argument while a run of
  // blanks yields none; a"b c"d becomes the single argument ab cd.
  bool quoted = false, started = false;
  for (char c : signing.command) {
    if (c == '"') {
      quoted = !quoted;
      started = true;
    } else if (!quoted && (c == ' ' || c == '\t')) {
      if (started) args.push_back(current);
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) args.push_back(current);
  // Replacing after the split keeps a path with blanks inside one argument.
  for (std::string& a : args) {
    ReplaceAll(a, "{input}", input);
    ReplaceAll(a, "{output}", output);
    if (signing.key) ReplaceAll(a, "{key}", signing.key->string());
  }
  return args;
}

std::optional<std::string> SignSetup(const SigningSettings& signing, const fs::path& setup) {
  const fs::path signed_file = fs::path(setup.string() + ".signed.partial");
  std::error_code ec;
  // A leftover from an earlier run could otherwise pass for this run's output if the tool ends
  // with 0 but writes nothing.
  fs::remove(signed_file, ec);
  const std::vector<std::string> args = SigningArguments(signing, setup.string(), signed_file.string());
  auto fail = [&](const std::string& why) -> std::optional<std::string> {
    std::error_code ignored;
    fs::remove(signed_file, ignored);
    fs::remove(setup, ignored);
    return why;
  };
  if (args.empty()) return fail("the signing command is empty");
  const int code = RunProgram(args);
  if (code < 0) return fail("the signing command \"" + args[0] + "\" could not be run");
  if (code != 0) return fail("the signing command \"" + args[0] + "\" ended with code " + std::to_string(code));
  if (!fs::is_regular_file(signed_file, ec) || fs::file_size(signed_file, ec) == 0)
    return fail("the signing command wrote no " + signed_file.string());
  fs::rename(signed_file, setup, ec);
  if (ec) return fail("cannot rename " + signed_file.string() + ": " + ec.message());
  return std::nullopt;
}

}  // namespace tbuild

#pragma once
// The desktop shell as run() assembles it: a builder that collects the facilities, the set-up
// hook and the command handler, and the application it builds from the context.
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/invocation.h"
#include "app/shell.h"
#include "shell/context.h"

namespace solvane::shell {

// Shell facilities beyond the core ones (events and the window).
enum class Facility { Opener, Dialog };

using SetupHook = std::function<std::expected<void, std::string>(Shell&)>;
// Returns whether it took the invocation; the shell answers "Command {} not found" otherwise.
using CommandHandler = std::function<bool(Shell&, Invocation&)>;

struct RunEvent {
  enum class Kind { Ready, Opened, Exit };
  Kind kind = Kind::Ready;
  std::vector<std::string> urls;  // Opened: the files opened with the application, as URLs
};

class Application;
using RunEventCallback = std::function<void(Application&, const RunEvent&)>;

struct Runtime;

class Application {
 public:
  explicit Application(std::unique_ptr<Runtime> runtime);
  ~Application();
  // The core's view of the shell (data directory, emit, arguments, state registry).
  Shell& core();
  // Runs the event loop on the calling (main) thread; returns its exit code.
  int run(RunEventCallback callback);

 private:
  std::unique_ptr<Runtime> runtime_;
};

class Builder {
 public:
  // The default builder, given the process arguments (program name first).
  static Builder default_builder(std::vector<std::string> args);
  Builder& plugin(Facility facility);
  Builder& setup(SetupHook hook);
  Builder& invoke_handler(CommandHandler handler);
  // Builds the application from the context. Fails with a text when the display or the
  // application cannot be initialised.
  std::expected<std::unique_ptr<Application>, std::string> build(Context ctx);

 private:
  std::vector<std::string> args_;
  std::vector<Facility> facilities_;
  SetupHook setup_;
  CommandHandler handler_;
};

}  // namespace solvane::shell

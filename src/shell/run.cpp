#include "shell/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/run_events.h"
#include "app/setup.h"
#include "commands/dispatch.h"
#include "platform/os_error.h"
#include "shell/application.h"

namespace solvane::shell {
namespace {

constexpr size_t kConfigStack = 8 * 1024 * 1024;

struct ConfigJob {
  const EmbeddedTable* assets;
  std::optional<Context> context;
  std::string error;
};

void* build_context(void* data) {
  auto* job = static_cast<ConfigJob*>(data);
  try {
    job->context = generated_context(*job->assets);
  } catch (const std::exception& e) {
    job->error = e.what();
  }
  return nullptr;
}

// Builds the context on a thread of its own with an 8 MiB stack and waits for it.
Context context_on_config_thread(const EmbeddedTable& assets) {
  ConfigJob job{&assets, std::nullopt, {}};
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, kConfigStack);
  pthread_t thread;
  const int err = pthread_create(&thread, &attr, build_context, &job);
  pthread_attr_destroy(&attr);
  if (err != 0) {
    std::fprintf(stderr, "unable to create thread with 8MiB stack: %s\n", os_error_text(err).c_str());
    std::exit(101);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    std::fprintf(stderr, "failed to create the generated configuration: %s\n", job.error.c_str());
    std::exit(101);
  }
  return std::move(*job.context);
}

}  // namespace

void run(int argc, char** argv) {
  // Set-up prepares the library and its threads, commands go to the dispatcher, files opened
  // with the application are queued for import, and the end of the run truncates the log.
  Hooks hooks{.setup = solvane::setup, .command = dispatch_command, .opened = on_open_urls, .exit = on_exit};

  Context context = context_on_config_thread(embedded_ui());

  auto status = run_application(std::vector<std::string>(argv, argv + argc), std::move(context), std::move(hooks));
  if (!status) {
    std::fprintf(stderr, "error while building the application: %s\n", status.error().c_str());
    std::exit(101);
  }
  std::fflush(stdout);
  std::exit(*status);
}

}  // namespace solvane::shell

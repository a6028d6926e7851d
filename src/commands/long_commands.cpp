/*
 * Runs the three long commands away from the dispatching thread. dispatch_long_command queues one
 * runtime task per invocation, and that task reads the arguments. The slow work is then handed to
 * the blocking pool through answer_from_blocking_pool, which sends the reply. The two record
 * arguments are read by a table-driven reader. Each FieldSpec array gives names and kinds,
 * read_record turns an object or an array into values in field order, and the public readers take
 * them out by position with std::get. Argument errors, a missing state and exceptions thrown by a
 * task are each answered as an error reply.
 */
#include "commands/long_commands.h"

#include <span>
#include <variant>

#include "commands/dispatch.h"
#include "commands/runtime.h"
#include "json/json_writer.h"
#include "photoshop/hand_off.h"
#include "photoshop/studio_image.h"

namespace solvane {
namespace {

using Json = nlohmann::json;

// One field of a record argument and the JSON kind it takes.
enum class FieldKind { Text, Bool, Number };
// The name is compared with object keys exactly, and the kind chooses the branch of read_field.
struct FieldSpec {
  std::string_view name;
  FieldKind kind;
};
using FieldValue = std::variant<std::string, bool, double>;

// Checks one JSON value against its kind. Text goes through json_to_text, and any JSON number is
// read as a double, so 3 becomes 3.0.
std::expected<FieldValue, std::string> read_field(const Json& value, FieldKind kind) {
  switch (kind) {
    case FieldKind::Text: {
      auto text = json_to_text(value);
      if (!text) return std::unexpected(std::move(text.error()));
      return FieldValue(std::move(*text));
    }
    case FieldKind::Bool:
      if (!value.is_boolean()) return std::unexpected(invalid_type_detail(value, "a boolean"));
      return FieldValue(value.get<bool>());
    case FieldKind::Number:
      if (!value.is_number()) return std::unexpected(invalid_type_detail(value, "f64"));
      return FieldValue(value.get<double>());
  }
  // Reached only for a kind outside the three enumerators.
  return std::unexpected(invalid_type_detail(value, "a value"));
}

// The values of a record's fields in declaration order, or the detail of the first failure:
// for an object, a mistyped known key (in key order) before a missing one (in field order).
std::expected<std::vector<FieldValue>, std::string> read_record(const Json& value, std::string_view record,
                                                                std::span<const FieldSpec> fields) {
  std::vector<std::optional<FieldValue>> found(fields.size());
  if (value.is_object()) {
    // nlohmann::json keeps object keys sorted, so this loop decides which mistyped key is reported
    // first.
    for (const auto& [key, item] : value.items()) {
      for (size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].name != key) continue;
        auto v = read_field(item, fields[i].kind);
        if (!v) return std::unexpected(std::move(v.error()));
        found[i] = std::move(*v);
      }
    }
    // Missing fields are reported only after every present key has been read, e.g.
    // {"dest":"x","asZip":true} gives "missing field `includeContents`".
    for (size_t i = 0; i < fields.size(); ++i)
      if (!found[i]) return std::unexpected("missing field `" + std::string(fields[i].name) + "`");
  } else if (value.is_array()) {
    // For example "struct ExportOptions with 3 elements".
    const std::string expected = "struct " + std::string(record) + " with " + std::to_string(fields.size()) +
                                 " elements";
    for (size_t i = 0; i < fields.size(); ++i) {
      // A short array fails at its first missing index, after the earlier elements were checked,
      // e.g. ["x", true] gives "invalid length 2, expected struct ExportOptions with 3 elements".
      if (i >= value.size())
        return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected " + expected);
      auto v = read_field(value[i], fields[i].kind);
      if (!v) return std::unexpected(std::move(v.error()));
      found[i] = std::move(*v);
    }
    // A longer array is refused only after every expected element has been read successfully.
    if (value.size() > fields.size())
      return std::unexpected("invalid length " + std::to_string(value.size()) + ", expected fewer elements in array");
  } else {
    return std::unexpected(invalid_type_detail(value, "struct " + std::string(record)));
  }
  std::vector<FieldValue> values;
  // Every slot is set by this point: the object branch returned on any missing field, and the
  // array branch filled every index.
  for (auto& v : found) values.push_back(std::move(*v));
  return values;
}

// An error from find_arg is passed through unchanged; only record failures are framed with
// invalid_args_text.
ArgResult<std::vector<FieldValue>> read_record_arg(const Invocation& invocation, std::string_view key,
                                                   std::string_view record, std::span<const FieldSpec> fields) {
  auto value = find_arg(invocation, key);
  if (!value) return std::unexpected(std::move(value.error()));
  auto values = read_record(**value, record, fields);
  if (!values) return std::unexpected(invalid_args_text(key, invocation.command, values.error()));
  return values;
}

// This order is the one read_export_options_arg indexes and the one an array argument must follow.
constexpr FieldSpec EXPORT_OPTIONS_FIELDS[] = {
    {"dest", FieldKind::Text}, {"asZip", FieldKind::Bool}, {"includeContents", FieldKind::Bool}};

// read_test_params_arg takes these fields by index 0 to 9, so reordering this table requires
// reordering that constructor's arguments to match.
constexpr FieldSpec TEST_PARAMS_FIELDS[] = {{"blend", FieldKind::Text},     {"opacity", FieldKind::Number},
                                            {"scale", FieldKind::Number},   {"rotate", FieldKind::Number},
                                            {"offsetX", FieldKind::Number}, {"offsetY", FieldKind::Number},
                                            {"invert", FieldKind::Bool},    {"desaturate", FieldKind::Bool},
                                            {"flipH", FieldKind::Bool},     {"flipV", FieldKind::Bool}};

// What a long command's task needs from the shell, taken when the invocation is handed over.
struct TaskContext {
  // Held shared, so the state stays alive for the task even if the shell stops holding it.
  std::shared_ptr<AppState> state;
  EventEmitter emit;
};

void export_kit_task(const Invocation& inv, const TaskContext& ctx) {
  auto id = read_i64_arg(inv, "id");
  // An argument error is answered from the task thread, and no pool work is started.
  if (!id) return inv.responder->reply(Reply::error(id.error()));
  auto options = read_export_options_arg(inv, "options");
  if (!options) return inv.responder->reply(Reply::error(options.error()));
  // Everything is captured by value, because the pool job can outlast both the invocation and ctx.
  answer_from_blocking_pool(inv.responder, [emit = ctx.emit, db = ctx.state->db, id = *id, options = *options] {
    auto written = export_kit_job(emit, db, id, options);
    return written ? Reply::json(json::quote(*written)) : Reply::error(written.error());
  });
}

void prepare_test_image_task(const Invocation& inv, const TaskContext& ctx) {
  auto path = read_text_arg(inv, "path");
  if (!path) return inv.responder->reply(Reply::error(path.error()));
  // The path and the cache folder are copied into the job.
  answer_from_blocking_pool(inv.responder, [path = *path, cache_dir = ctx.state->cache_dir] {
    auto prepared = prepare_studio_image_job(path, cache_dir);
    return prepared ? Reply::json(prepared_studio_image_json(*prepared)) : Reply::error(prepared.error());
  });
}

void send_to_photoshop_task(const Invocation& inv, const TaskContext& ctx) {
  auto base = read_text_arg(inv, "base");
  if (!base) return inv.responder->reply(Reply::error(base.error()));
  auto texture_id = read_i64_arg(inv, "textureId");
  if (!texture_id) return inv.responder->reply(Reply::error(texture_id.error()));
  auto params = read_test_params_arg(inv, "params");
  if (!params) return inv.responder->reply(Reply::error(params.error()));
  // The checks wait for the database lock, so they run on the blocking pool with the job.
  answer_from_blocking_pool(inv.responder, [db = ctx.state->db, base = *base, id = *texture_id, params = *params] {
    // When check_send fails, its failure becomes the reply and nothing is sent.
    auto target = check_send(db, base, id);
    if (!target) return Reply::error(target.error());
    auto sent = send_to_photoshop_job(base, target->texture_path, target->title, params);
    return sent ? Reply::null() : Reply::error(sent.error());
  });
}

}  // namespace

// Must name the same commands that dispatch_long_command branches on; a name listed only here is
// answered as not found by the task.
bool is_long_command(std::string_view name) {
  return name == "export_kit" || name == "prepare_test_image" || name == "send_to_photoshop";
}

ArgResult<ExportOptions> read_export_options_arg(const Invocation& invocation, std::string_view key) {
  auto v = read_record_arg(invocation, key, "ExportOptions", EXPORT_OPTIONS_FIELDS);
  if (!v) return std::unexpected(std::move(v.error()));
  return ExportOptions{std::get<std::string>((*v)[0]), std::get<bool>((*v)[1]), std::get<bool>((*v)[2])};
}

ArgResult<TestParams> read_test_params_arg(const Invocation& invocation, std::string_view key) {
  auto v = read_record_arg(invocation, key, "TestParams", TEST_PARAMS_FIELDS);
  if (!v) return std::unexpected(std::move(v.error()));
  const auto& f = *v;
  return TestParams{std::get<std::string>(f[0]), std::get<double>(f[1]), std::get<double>(f[2]), std::get<double>(f[3]),
                    std::get<double>(f[4]),      std::get<double>(f[5]), std::get<bool>(f[6]),   std::get<bool>(f[7]),
                    std::get<bool>(f[8]),        std::get<bool>(f[9])};
}

void dispatch_long_command(Shell& shell, Invocation invocation) {
  // Tasks call inv.responder->reply without checking, so an invocation with no responder is given
  // one built from nullptr.
  if (!invocation.responder) invocation.responder = std::make_shared<Responder>(nullptr);
  // The state is read once here and then travels with the task.
  TaskContext ctx{shell.state.get(), shell.emit};
  Runtime::global().spawn([inv = std::move(invocation), ctx = std::move(ctx)] {
    try {
      // With no state, the command is answered with state_not_managed's text, as a synchronous
      // command would be.
      if (!ctx.state) return inv.responder->reply(Reply::error(state_not_managed(inv.command)));
      if (inv.command == "export_kit") return export_kit_task(inv, ctx);
      if (inv.command == "prepare_test_image") return prepare_test_image_task(inv, ctx);
      if (inv.command == "send_to_photoshop") return send_to_photoshop_task(inv, ctx);
      inv.responder->reply(Reply::error(command_not_found_text(inv.command)));
    } catch (...) {
      // Anything a task throws, for example while reading arguments, becomes an error reply built
      // by background_failure_text.
      inv.responder->reply(Reply::error(background_failure_text(std::current_exception())));
    }
  });
}

}  // namespace solvane

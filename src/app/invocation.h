#pragma once
// A command invocation as the shell hands it to the dispatcher, and its one reply.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace solvane {

struct Reply {
  enum class Kind { Json, Bytes, Error };
  Kind kind = Kind::Json;
  std::string text;                 // the JSON text (Json) or the error message (Error)
  std::vector<std::uint8_t> bytes;  // the raw body (Bytes)
  // For a JSON array, the offsets in `text` of the commas between its elements, in order,
  // where it may be cut into arrays of its own; empty for any other reply.
  std::vector<size_t> cuts;

  static Reply json(std::string text) { return {Kind::Json, std::move(text), {}}; }
  static Reply json_array(std::string text, std::vector<size_t> cuts) {
    return {Kind::Json, std::move(text), {}, std::move(cuts)};
  }
  static Reply null() { return json("null"); }
  static Reply raw(std::vector<std::uint8_t> bytes) { return {Kind::Bytes, {}, std::move(bytes)}; }
  static Reply error(std::string message) { return {Kind::Error, std::move(message), {}}; }
};

// Answers an invocation exactly once; later answers are ignored. Safe from any thread.
class Responder {
 public:
  explicit Responder(std::function<void(Reply)> send) : send_(std::move(send)) {}
  void reply(Reply r) {
    if (answered_.exchange(true)) return;
    if (send_) send_(std::move(r));
  }
  bool answered() const { return answered_.load(); }

 private:
  std::function<void(Reply)> send_;
  std::atomic<bool> answered_{false};
};

struct Invocation {
  std::string command;
  // The arguments: a JSON value (normally an object of camelCase keys) or a raw byte body.
  std::variant<nlohmann::json, std::vector<std::uint8_t>> body;
  std::shared_ptr<Responder> responder;
};

}  // namespace solvane

#include "commands/save_render.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "commands/base64.h"
#include "platform/temp_files.h"

namespace solvane {

void replace_file_contents(const std::filesystem::path& dest, const std::vector<std::uint8_t>& bytes) {
  if (dest.native().find('\0') != std::string::npos) throw_os_error(EINVAL);
  const std::filesystem::path folder = dest.has_parent_path() ? dest.parent_path() : std::filesystem::path(".");
  const std::filesystem::path temp = folder / (".solvane-" + uuid_v4() + ".part");

  // Created exclusively and never through a link, so nothing else is overwritten.
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) throw_os_error(errno);
  const auto fail = [&](int err, bool open) {
    if (open) ::close(fd);
    ::unlink(temp.c_str());
    throw_os_error(err);
  };
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      fail(errno, true);
    }
    done += static_cast<size_t>(n);
  }
  // On disk before it replaces anything; file systems without fsync are taken as they are.
  if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP) fail(errno, true);
  if (::close(fd) != 0) fail(errno, false);
  if (::rename(temp.c_str(), dest.c_str()) != 0) fail(errno, false);
}

Reply save_render(const Invocation& inv, AppState&) {
  const std::string dest = take(read_text_arg(inv, "dest"));
  const std::string data = take(read_text_arg(inv, "dataB64"));
  auto bytes = decode_base64(data);
  if (!bytes) throw Failure(std::move(bytes.error()));
  replace_file_contents(dest, *bytes);
  return Reply::null();
}

}  // namespace solvane

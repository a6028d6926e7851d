/*
 * Writes a ZIP archive by handing minizip a table of I/O callbacks whose handle is the Stream, so
 * every byte minizip writes lands in an 8192-byte buffer over the owned descriptor. The buffer is
 * flushed before any read, seek or close, so the kernel's file offset always matches what minizip
 * expects. The Stream keeps an errno-style code that fail() turns into the thrown text. Calls go
 * begin_member, write, end_member for each member (or add_file), then finish; the destructor
 * closes an unfinished archive.
 */
#include "export/zip_writer.h"

#include <fcntl.h>
#include <minizip/zip.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/fd.h"
#include "platform/os_error.h"
#include "platform/regular_file.h"

namespace solvane {

// The archive file behind minizip: an 8192-byte write buffer over a file descriptor that
// remembers the first operating-system error for the message.
struct ZipWriter::Stream {
  UniqueFd fd;
  char buffer[8192];
  // Bytes buffered but not yet on disk; only a successful flush resets this to zero, so after a
  // failed flush they stay.
  size_t used = 0;
  ZPOS64_T position = 0;  // logical position, buffered bytes included
  // Set by every failing flush, read or seek, and by close when nothing failed before; zero means
  // no error, and error_stream reports it to minizip.
  int error = 0;

  bool flush() {
    if (const int err = write_all(fd.get(), buffer, used); err != 0) {
      error = err;
      return false;
    }
    used = 0;
    return true;
  }
};

namespace {

using Stream = ZipWriter::Stream;

// minizip opens the "file" we hand it as its name: the stream itself.
voidpf ZCALLBACK open_stream(voidpf, const void* name, int) { return const_cast<void*>(name); }

// Buffered bytes are written first so the read sees them at their offsets; any failure returns 0,
// which minizip takes as a short read.
uLong ZCALLBACK read_stream(voidpf, voidpf stream, void* buf, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  if (!s->flush()) return 0;
  const ssize_t n = ::read(s->fd.get(), buf, size);
  if (n < 0) {
    s->error = errno;
    return 0;
  }
  s->position += static_cast<ZPOS64_T>(n);
  return static_cast<uLong>(n);
}

// Fills the buffer and flushes only when it is full; with used at 8000 and size 500, 192 bytes
// fill it, the next pass flushes, and 308 start the new buffer, with position up 500.
uLong ZCALLBACK write_stream(voidpf, voidpf stream, const void* buf, uLong size) {
  auto* s = static_cast<Stream*>(stream);
  const char* in = static_cast<const char*>(buf);
  uLong left = size;
  while (left > 0) {
    // On a failed flush the count accepted so far is returned, so minizip sees a short write.
    if (s->used == sizeof s->buffer && !s->flush()) return size - left;
    const size_t take = std::min<size_t>(left, sizeof s->buffer - s->used);
    std::memcpy(s->buffer + s->used, in, take);
    s->used += take;
    s->position += take;
    in += take;
    left -= take;
  }
  return size;
}

// The logical position answers without a system call, since it already counts the buffered bytes.
ZPOS64_T ZCALLBACK tell_stream(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->position; }

// Flushing before lseek puts buffered bytes at the old offset; any origin other than SET or CUR is
// treated as END.
long ZCALLBACK seek_stream(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto* s = static_cast<Stream*>(stream);
  if (!s->flush()) return -1;
  const int whence = origin == ZLIB_FILEFUNC_SEEK_SET   ? SEEK_SET
                     : origin == ZLIB_FILEFUNC_SEEK_CUR ? SEEK_CUR
                                                        : SEEK_END;
  const off_t at = ::lseek(s->fd.get(), static_cast<off_t>(offset), whence);
  if (at < 0) {
    s->error = errno;
    return -1;
  }
  s->position = static_cast<ZPOS64_T>(at);
  return 0;
}

// The descriptor is closed even when the flush failed, and a code saved earlier wins over the
// close's; 0 only when both succeeded.
int ZCALLBACK close_stream(voidpf, voidpf stream) {
  auto* s = static_cast<Stream*>(stream);
  const bool flushed = s->flush();
  const int err = s->fd.close_checked();
  if (err != 0 && s->error == 0) s->error = err;
  return flushed && err == 0 ? 0 : -1;
}

int ZCALLBACK error_stream(voidpf, voidpf stream) { return static_cast<Stream*>(stream)->error; }

constexpr uLong DOS_DATE_1980_01_01 = 0x0021UL << 16;  // date in the high half, time 0
constexpr uLong UNIX_REGULAR_0644 = 0100644UL << 16;   // external attributes
constexpr uLong MADE_BY_UNIX = (3UL << 8) | 45;        // Unix, ZIP 4.5
constexpr uLong FLAG_UTF8_NAME = 1UL << 11;

}  // namespace

// The descriptor goes into the Stream first so it is owned; the Stream's address is passed as the
// file name, which open_stream returns as minizip's handle.
ZipWriter::ZipWriter(int fd) : stream_(std::make_unique<Stream>()) {
  stream_->fd.reset(fd);
  zlib_filefunc64_def io{};
  io.zopen64_file = open_stream;
  io.zread_file = read_stream;
  io.zwrite_file = write_stream;
  io.ztell64_file = tell_stream;
  io.zseek64_file = seek_stream;
  io.zclose_file = close_stream;
  io.zerror_file = error_stream;
  zip_ = zipOpen2_64(stream_.get(), APPEND_STATUS_CREATE, nullptr, &io);
  if (!zip_) {
    // The descriptor is closed here because a throwing constructor never reaches the destructor.
    stream_->fd.reset();
    throw Failure("The ZIP writer could not start the archive");
  }
}

ZipWriter::~ZipWriter() {
  // After a failure the archive is closed as far as it goes, so nothing is leaked; the part
  // file it leaves behind is never renamed to the destination.
  if (zip_) zipClose(zip_, nullptr);
  stream_->fd.reset();
}

// ZIP_ERRNO with a saved code throws that operating-system error; codes not listed are described
// by zlib's zError.
void ZipWriter::fail(int code) const {
  if (code == ZIP_ERRNO) {
    if (stream_->error != 0) throw_os_error(stream_->error);
    throw Failure("The ZIP writer could not write the archive");
  }
  switch (code) {
    case ZIP_PARAMERROR: throw Failure("The ZIP writer was given an invalid parameter");
    case ZIP_BADZIPFILE: throw Failure("The ZIP writer found a damaged archive");
    case ZIP_INTERNALERROR: throw Failure("The ZIP writer failed internally");
    default: throw Failure(std::string("The ZIP writer failed: ") + zError(code));
  }
}

// Stored passes method and level 0; the negative window bits ask for raw deflate data, and the
// zip64 flag selects ZIP64 sizes for this member.
void ZipWriter::begin_member(const std::string& name, Method method, bool zip64) {
  zip_fileinfo info{};
  info.dosDate = DOS_DATE_1980_01_01;
  info.external_fa = UNIX_REGULAR_0644;
  const bool deflate = method == Method::Deflated;
  const int rc = zipOpenNewFileInZip4_64(zip_, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr,
                                         deflate ? Z_DEFLATED : 0, deflate ? Z_DEFAULT_COMPRESSION : 0, 0, -MAX_WBITS,
                                         DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0, MADE_BY_UNIX, FLAG_UTF8_NAME,
                                         zip64 ? 1 : 0);
  if (rc != ZIP_OK) fail(rc);
}

void ZipWriter::write(std::string_view data) {
  while (!data.empty()) {
    // zipWriteInFileInZip takes an unsigned length, so data goes in pieces of at most 1 GiB: 3 GiB
    // takes three calls.
    const unsigned piece = static_cast<unsigned>(std::min<size_t>(data.size(), 1u << 30));
    const int rc = zipWriteInFileInZip(zip_, data.data(), piece);
    if (rc != ZIP_OK) fail(rc);
    data.remove_prefix(piece);
  }
}

void ZipWriter::end_member() {
  const int rc = zipCloseFileInZip(zip_);
  if (rc != ZIP_OK) fail(rc);
}

// Reads at explicit offsets until a read returns 0; a throw leaves the member open, and the
// destructor closes the archive.
void ZipWriter::add_file(const std::string& name, const std::filesystem::path& source, bool zip64) {
  // A FIFO or device in a texture's place is refused rather than waited on or read for ever.
  const auto in = open_regular_file(source);
  if (!in) throw Failure(in.error().text);
  begin_member(name, Method::Stored, zip64);
  char buf[8192];
  for (std::uint64_t offset = 0;;) {
    const ssize_t n = in->read_at(offset, buf, sizeof buf);
    if (n < 0) throw_os_error(errno);
    if (n == 0) break;
    write(std::string_view(buf, static_cast<size_t>(n)));
    offset += static_cast<std::uint64_t>(n);
  }
  end_member();
}

void ZipWriter::finish() {
  // zip_ is cleared before the result is checked, so the destructor never closes the archive a
  // second time, even when this close failed.
  const int rc = zipClose(zip_, nullptr);
  zip_ = nullptr;
  if (rc != ZIP_OK) fail(rc);
}

}  // namespace solvane

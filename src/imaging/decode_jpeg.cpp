/*
 * Decodes a JPEG with libjpeg, feeding it from a FileReader through a custom source manager and
 * turning its errors into longjmps back to setjmp points. Grey stays grey. CMYK and YCCK are
 * decoded as four-channel CMYK and converted to RGB, and any other colour space is decoded as RGB.
 * A progress monitor stops files with too many scans. start and read_rows each re-arm the jump and
 * return false when a jump lands there.
 */
#include <cstdio>  // jpeglib.h needs FILE

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

// More scans than this in a progressive file is a decoding bomb, not a picture.
constexpr int MAX_SCANS = 500;
constexpr std::size_t SOURCE_BUFFER = 1 << 16;

// libjpeg is given &mgr and the callbacks cast it back to Source, so mgr must stay the first
// member.
struct Source {
  jpeg_source_mgr mgr{};
  FileReader* in = nullptr;
  std::vector<JOCTET> buffer = std::vector<JOCTET>(SOURCE_BUFFER);
};

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// At the end of the file an end-of-image marker is made up, with a warning, as libjpeg's own
// sources do: a cut file gives the rows it has.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  std::size_t n = src->in->read_some(src->buffer.data(), src->buffer.size());
  if (n == 0) {
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->buffer[0] = 0xFF;
    src->buffer[1] = JPEG_EOI;
    n = 2;
  }
  src->mgr.next_input_byte = src->buffer.data();
  src->mgr.bytes_in_buffer = n;
  return TRUE;
}

// A skip within the buffer only advances it. A longer one skips the rest in the file, and a skip
// past the end leaves the reader at the end, so the next fill supplies the made-up end-of-image
// marker.
void skip_input_data(j_decompress_ptr cinfo, long count) {
  auto* src = reinterpret_cast<Source*>(cinfo->src);
  if (count <= 0) return;
  const auto n = static_cast<std::size_t>(count);
  if (n <= src->mgr.bytes_in_buffer) {
    src->mgr.next_input_byte += n;
    src->mgr.bytes_in_buffer -= n;
    return;
  }
  if (!src->in->skip(static_cast<std::int64_t>(n - src->mgr.bytes_in_buffer))) src->in->seek(src->in->size());
  src->mgr.bytes_in_buffer = 0;
}

// As with Source, mgr must be the first member: error_exit and limit_scans cast cinfo->err to
// Errors.
struct Errors {
  jpeg_error_mgr mgr{};
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX] = {};
};

// The text is formatted into `message` before jumping, because the caller reads it after the jump.
[[noreturn]] void error_exit(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<Errors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}
// Warnings (such as a cut file) still give an image; nothing is printed.
void emit_message(j_common_ptr, int) {}
void output_message(j_common_ptr) {}

// libjpeg calls this as it reads. input_scan_number counts the scans so far, so scan 501 ends
// decoding with this message.
void limit_scans(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  if (d->input_scan_number > MAX_SCANS) {
    auto* errors = reinterpret_cast<Errors*>(cinfo->err);
    std::snprintf(errors->message, sizeof errors->message, "Progressive JPEG image has more than %d scans", MAX_SCANS);
    std::longjmp(errors->jump, 1);
  }
}

// The steps between setjmp and their end create no object with a destructor, so the error
// jump skips none.
bool start(j_decompress_ptr cinfo, Errors& errors, J_COLOR_SPACE& space) {
  if (setjmp(errors.jump)) return false;
  jpeg_read_header(cinfo, TRUE);
  const bool grey = cinfo->jpeg_color_space == JCS_GRAYSCALE;
  const bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
  // YCCK is asked for as CMYK, which libjpeg converts to. A YCbCr file, for example, is asked for
  // as RGB.
  space = grey ? JCS_GRAYSCALE : cmyk ? JCS_CMYK : JCS_RGB;
  cinfo->out_color_space = space;
  jpeg_start_decompress(cinfo);
  return true;
}

bool read_rows(j_decompress_ptr cinfo, Errors& errors, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(errors.jump)) return false;
  while (cinfo->output_scanline < cinfo->output_height) {
    // One row per call, written straight into the image at its scanline; stride is the width times
    // the bytes per pixel.
    JSAMPROW row = pixels + stride * cinfo->output_scanline;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

struct Decompressor {
  jpeg_decompress_struct cinfo{};
  ~Decompressor() { jpeg_destroy_decompress(&cinfo); }
};

}  // namespace

DecodeResult decode_jpeg(const RegularFile& file) {
  FileReader in(file, 0);
  Errors errors;
  Source source;
  source.in = &in;
  source.mgr.init_source = init_source;
  source.mgr.fill_input_buffer = fill_input_buffer;
  source.mgr.skip_input_data = skip_input_data;
  source.mgr.resync_to_restart = jpeg_resync_to_restart;
  source.mgr.term_source = term_source;
  jpeg_progress_mgr progress{};
  progress.progress_monitor = limit_scans;

  Decompressor d;
  // The error manager is installed before jpeg_create_decompress, which can itself fail through
  // error_exit.
  d.cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = error_exit;
  errors.mgr.emit_message = emit_message;
  errors.mgr.output_message = output_message;
  if (setjmp(errors.jump)) return std::unexpected(std::string(errors.message));
  jpeg_create_decompress(&d.cinfo);
  d.cinfo.src = &source.mgr;
  d.cinfo.progress = &progress;

  J_COLOR_SPACE space = JCS_RGB;
  if (!start(&d.cinfo, errors, space)) return std::unexpected(std::string(errors.message));
  const std::uint64_t w = d.cinfo.output_width, h = d.cinfo.output_height;
  if (w == 0 || h == 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  const bool cmyk = space == JCS_CMYK;
  // CMYK is decoded into a buffer of four bytes per pixel; the Rgba8 layout is used only for its
  // size.
  auto raw = allocate_image(w, h,
                            cmyk                     ? PixelLayout::Rgba8
                            : space == JCS_GRAYSCALE ? PixelLayout::L8
                                                     : PixelLayout::Rgb8);
  if (!raw) return std::unexpected(raw.error());
  if (!read_rows(&d.cinfo, errors, raw->data.data(), static_cast<std::size_t>(w) * layout_bytes_per_pixel(raw->layout)))
    return std::unexpected(std::string(errors.message));

  if (cmyk) {
    // Adobe CMYK JPEGs store inverted inks: each channel times K gives the RGB value.
    Image rgb;
    rgb.width = raw->width;
    rgb.height = raw->height;
    rgb.layout = PixelLayout::Rgb8;
    rgb.data.resize(static_cast<size_t>(rgb.width) * rgb.height * 3);
    const std::uint8_t* s = raw->data.data();
    std::uint8_t* d3 = rgb.data.data();
    for (size_t i = 0, n = static_cast<size_t>(rgb.width) * rgb.height; i < n; ++i, s += 4, d3 += 3) {
      const unsigned k = s[3];
      // Rounded product over 255: C 200 and K 128 give (25600 + 127) / 255 = 100.
      d3[0] = static_cast<std::uint8_t>((s[0] * k + 127) / 255);
      d3[1] = static_cast<std::uint8_t>((s[1] * k + 127) / 255);
      d3[2] = static_cast<std::uint8_t>((s[2] * k + 127) / 255);
    }
    return rgb;
  }
  return std::move(*raw);
}

}  // namespace solvane

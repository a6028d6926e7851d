/*
 * Decodes the first TIFF directory with libtiff, reading from a FileReader through client
 * callbacks. decode_tiff opens the file, gathers the tags into a Shape and picks one of two paths.
 * decode_direct copies 8- or 16-bit unsigned or 32-bit float grey and RGB samples as stored,
 * through read_strips or read_tiles and place. decode_rgba hands any other layout to libtiff's
 * RGBA conversion. TiffSource carries the reader into the callbacks and keeps libtiff's first
 * error, which failure() prefers over a fixed text.
 */
#include <tiffio.h>

#include <algorithm>
#include <bit>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "imaging/decoders.h"
#include "imaging/file_reader.h"
#include "imaging/pixels.h"

namespace solvane {
namespace {

struct TiffSource {
  FileReader& in;
  std::string error;
};

// Returns the bytes actually read; a short count at the end of the file is left for libtiff to
// report.
tmsize_t on_read(thandle_t h, void* buf, tmsize_t size) {
  if (size <= 0) return 0;
  return static_cast<tmsize_t>(static_cast<TiffSource*>(h)->in.read_some(buf, static_cast<size_t>(size)));
}
tmsize_t on_write(thandle_t, void*, tmsize_t) { return 0; }
// A position past the end is refused (libtiff then reports the directory or strip as unreadable).
toff_t on_seek(thandle_t h, toff_t off, int whence) {
  FileReader& in = static_cast<TiffSource*>(h)->in;
  // SEEK_SET counts from 0, SEEK_CUR from the current position and SEEK_END from the file size.
  const toff_t base = whence == SEEK_CUR ? in.position() : whence == SEEK_END ? in.size() : 0;
  // The first test refuses an offset whose sum with base would wrap past the largest toff_t.
  if (off > ~toff_t{0} - base || !in.seek(base + off)) return static_cast<toff_t>(-1);
  return in.position();
}
int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t h) { return static_cast<TiffSource*>(h)->in.size(); }
// Never mapped: libtiff reads the strips and tiles it needs.
int on_map(thandle_t, void**, toff_t*) { return 0; }
void on_unmap(thandle_t, void*, toff_t) {}

// Keeps only the first error, prefixed with its module name when there is one.
int on_error(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
  auto* s = static_cast<TiffSource*>(user);
  if (s->error.empty()) {
    char buf[512];
    std::vsnprintf(buf, sizeof buf, fmt, ap);
    s->error = module && *module ? std::string(module) + ": " + buf : std::string(buf);
  }
  return 1;
}
int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffFile {
  TIFF* tif = nullptr;
  ~TiffFile() {
    if (tif) TIFFClose(tif);
  }
};

// The tags that choose the decoding path: samples per pixel, bits per sample, sample format,
// photometric and planar configuration.
struct Shape {
  std::uint32_t w, h;
  std::uint16_t spp, bps, format, photometric, planar;
};

std::string failure(const TiffSource& src, const char* fallback) {
  return src.error.empty() ? std::string(fallback) : src.error;
}

// Copies `rows` rows of `cols` pixels from a decoded strip or tile (of `in_w` pixels per row)
// into the image at (x0, y0). With separate planes, `plane` selects the one sample written.
void place(Image& img, const Shape& s, const std::uint8_t* in, std::uint32_t in_w, std::uint32_t x0, std::uint32_t y0,
           std::uint32_t cols, std::uint32_t rows, int plane) {
  // With separate planes, each input sample is `bytes` wide and lands at offset plane * bytes
  // inside the interleaved pixel; otherwise whole rows are copied.
  const size_t bytes = s.bps / 8;
  const size_t px = bytes * s.spp;
  const size_t out_stride = static_cast<size_t>(img.width) * px;
  for (std::uint32_t r = 0; r < rows; ++r) {
    std::uint8_t* out = img.data.data() + (y0 + r) * out_stride + x0 * px;
    if (plane < 0) {
      std::memcpy(out, in + static_cast<size_t>(r) * in_w * px, cols * px);
    } else {
      const std::uint8_t* row = in + static_cast<size_t>(r) * in_w * bytes;
      for (std::uint32_t c = 0; c < cols; ++c) std::memcpy(out + c * px + plane * bytes, row + c * bytes, bytes);
    }
  }
}

bool read_strips(TIFF* tif, const Shape& s, Image& img) {
  const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
  std::uint32_t rows_per_strip = 0;
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows_per_strip);
  // A tag of zero becomes 1 and one larger than the height becomes the height, so the strip count
  // below is at least 1.
  rows_per_strip = std::clamp<std::uint32_t>(rows_per_strip, 1, s.h);
  const tmsize_t strip_size = TIFFStripSize(tif);
  if (strip_size <= 0) return false;
  // Strips per plane, rounded up: 100 rows at 32 per strip give 4 strips, and the last holds 4
  // rows.
  const std::uint32_t per_plane = (s.h + rows_per_strip - 1) / rows_per_strip;
  // A row of one plane holds one sample per pixel; an interleaved row holds all spp of them.
  const size_t row_bytes = static_cast<size_t>(s.w) * (s.bps / 8) * (planes > 1 ? 1 : s.spp);
  if (planes == 1) {
    // Interleaved samples are stored as the image lays them out: each strip is decoded in
    // place, so no second buffer as large as a strip (a whole image, for one-row strips) is
    // needed.
    for (std::uint32_t i = 0; i < per_plane; ++i) {
      const std::uint32_t y0 = i * rows_per_strip;
      const std::uint32_t rows = std::min(rows_per_strip, s.h - y0);
      const auto want = static_cast<tmsize_t>(row_bytes * rows);
      // Asking for exactly the bytes of the rows this strip covers keeps the write inside the
      // image, even when libtiff's strip size is larger.
      if (TIFFReadEncodedStrip(tif, i, img.data.data() + y0 * row_bytes, want) != want) return false;
    }
    return true;
  }
  std::vector<std::uint8_t> buf(static_cast<size_t>(strip_size));
  for (int p = 0; p < planes; ++p) {
    for (std::uint32_t i = 0; i < per_plane; ++i) {
      const std::uint32_t y0 = i * rows_per_strip;
      const std::uint32_t rows = std::min(rows_per_strip, s.h - y0);
      // Separate planes store every strip of plane 0 first, then those of plane 1, and so on.
      const tstrip_t strip = static_cast<tstrip_t>(p) * per_plane + i;
      const tmsize_t got = TIFFReadEncodedStrip(tif, strip, buf.data(), strip_size);
      // A strip that decodes to fewer bytes than its rows need is refused.
      if (got < 0 || static_cast<size_t>(got) < row_bytes * rows) return false;
      place(img, s, buf.data(), s.w, 0, y0, s.w, rows, planes > 1 ? p : -1);
    }
  }
  return true;
}

bool read_tiles(TIFF* tif, const Shape& s, Image& img) {
  const int planes = s.planar == PLANARCONFIG_SEPARATE ? s.spp : 1;
  std::uint32_t tw = 0, th = 0;
  TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tw);
  TIFFGetField(tif, TIFFTAG_TILELENGTH, &th);
  const tmsize_t tile_size = TIFFTileSize(tif);
  if (tw == 0 || th == 0 || tile_size <= 0) return false;
  // The bytes of one full tile in the image's layout; place may read that much of buf, so
  // libtiff's tile size must be at least this.
  const size_t need = static_cast<size_t>(tw) * th * (s.bps / 8) * (planes > 1 ? 1 : s.spp);
  if (static_cast<size_t>(tile_size) < need) return false;
  std::vector<std::uint8_t> buf(static_cast<size_t>(tile_size));
  for (int p = 0; p < planes; ++p)
    for (std::uint32_t y = 0; y < s.h; y += th)
      for (std::uint32_t x = 0; x < s.w; x += tw) {
        const ttile_t tile = TIFFComputeTile(tif, x, y, 0, static_cast<tsample_t>(p));
        if (TIFFReadEncodedTile(tif, tile, buf.data(), tile_size) < 0) return false;
        // Edge tiles are clipped: with a width of 100 and a tile width of 64, the second column of
        // tiles copies 36 columns.
        place(img, s, buf.data(), tw, x, y, std::min(tw, s.w - x), std::min(th, s.h - y), planes > 1 ? p : -1);
      }
  return true;
}

// Grey stays grey for integer samples; float grey becomes RGB(A) float, the only float layouts.
PixelLayout direct_layout(const Shape& s) {
  // Float grey (spp 1 or 2) gets the RGB or RGBA float layout; decode_direct spreads each pixel
  // out.
  if (s.bps == 32) return s.spp == 1 || s.spp == 3 ? PixelLayout::Rgb32F : PixelLayout::Rgba32F;
  static constexpr PixelLayout eight[] = {PixelLayout::L8, PixelLayout::LA8, PixelLayout::Rgb8, PixelLayout::Rgba8};
  static constexpr PixelLayout sixteen[] = {PixelLayout::L16, PixelLayout::LA16, PixelLayout::Rgb16,
                                            PixelLayout::Rgba16};
  return s.bps == 16 ? sixteen[s.spp - 1] : eight[s.spp - 1];
}

bool is_direct(const Shape& s) {
  const bool int_samples = (s.bps == 8 || s.bps == 16) &&
                           (s.format == SAMPLEFORMAT_UINT || s.format == SAMPLEFORMAT_VOID);
  const bool float_samples = s.bps == 32 && s.format == SAMPLEFORMAT_IEEEFP;
  if (!int_samples && !float_samples) return false;
  if (s.photometric == PHOTOMETRIC_MINISBLACK || s.photometric == PHOTOMETRIC_MINISWHITE)
    return s.spp == 1 || s.spp == 2;
  if (s.photometric == PHOTOMETRIC_RGB) return s.spp == 3 || s.spp == 4;
  // Anything else (palette, CMYK, YCbCr, other depths or signed samples) is left to decode_rgba.
  return false;
}

DecodeResult decode_direct(TIFF* tif, const Shape& s, TiffSource& src) {
  // The samples are read as stored (grey float widened afterwards).
  const PixelLayout stored = s.bps == 32 ? (s.spp <= 2 ? PixelLayout::Rgba32F : direct_layout(s)) : direct_layout(s);
  const PixelLayout final_layout = direct_layout(s);
  // Checked against the final layout before any pixel buffer is allocated.
  if (image_bytes(s.w, s.h, final_layout) > MAX_DECODED_BYTES) return std::unexpected(std::string(IMAGE_TOO_LARGE));
  // The tile buffer is sized from the header's tile dimensions, which may far exceed the image.
  if (TIFFIsTiled(tif) && TIFFTileSize64(tif) > MAX_DECODED_BYTES) return std::unexpected(std::string(IMAGE_TOO_LARGE));
  auto img = allocate_image(s.w, s.h, stored);
  if (!img) return std::unexpected(img.error());
  // For grey float the buffer is larger than the stored samples need; they fill its start.
  const bool ok = TIFFIsTiled(tif) ? read_tiles(tif, s, *img) : read_strips(tif, s, *img);
  if (!ok) return std::unexpected(failure(src, "TIFF image data could not be read"));

  // MINISWHITE stores 0 as white. Inversion gives it the MINISBLACK meaning, so 8-bit 30 becomes
  // 225 and float 0.25 becomes 0.75.
  if (s.photometric == PHOTOMETRIC_MINISWHITE) {
    const size_t n = static_cast<size_t>(s.w) * s.h * s.spp;
    for (size_t i = 0; i < n; ++i) {
      if (s.spp == 2 && i % 2 == 1) continue;  // alpha is not inverted
      if (s.bps == 8) img->data[i] = static_cast<std::uint8_t>(255 - img->data[i]);
      else if (s.bps == 16) {
        auto* v = reinterpret_cast<std::uint16_t*>(img->data.data());
        v[i] = static_cast<std::uint16_t>(65535 - v[i]);
      } else {
        auto* v = reinterpret_cast<float*>(img->data.data());
        v[i] = 1.0f - v[i];
      }
    }
  }
  if (s.bps == 32 && s.spp <= 2) {
    // Spread grey float samples (packed at the start) to RGB or RGBA, last pixel first.
    auto* v = reinterpret_cast<float*>(img->data.data());
    const size_t n = static_cast<size_t>(s.w) * s.h;
    const int out_ch = s.spp == 1 ? 3 : 4;
    // Backwards, because pixel i is written from i * out_ch onwards, and that never reaches the
    // inputs of the earlier pixels still to be read, which all end before i * spp.
    for (size_t i = n; i-- > 0;) {
      const float g = v[i * s.spp];
      const float a = s.spp == 2 ? v[i * 2 + 1] : 1.0f;
      v[i * out_ch] = v[i * out_ch + 1] = v[i * out_ch + 2] = g;
      if (out_ch == 4) v[i * 4 + 3] = a;
    }
    img->layout = final_layout;
    // Shrinks the buffer to three floats per pixel for one-sample grey; for grey-alpha it already
    // has the RGBA size.
    img->data.resize(image_bytes(s.w, s.h, final_layout));
  }
  return std::move(*img);
}

DecodeResult decode_rgba(TIFF* tif, const Shape& s, TiffSource& src) {
  char message[1024] = {};
  // TIFFRGBAImageOK refuses layouts that libtiff cannot convert and writes the reason into
  // message.
  if (!TIFFRGBAImageOK(tif, message)) return std::unexpected(std::string(message));
  auto img = allocate_image(s.w, s.h, PixelLayout::Rgba8);
  if (!img) return std::unexpected(img.error());
  // The packed ABGR words are R, G, B, A bytes in memory on little-endian machines.
  static_assert(std::endian::native == std::endian::little);
  // ORIENTATION_TOPLEFT puts row 0 at the top whatever the file's orientation; the final 0 asks
  // libtiff not to stop at the first error.
  if (!TIFFReadRGBAImageOriented(tif, s.w, s.h, reinterpret_cast<std::uint32_t*>(img->data.data()), ORIENTATION_TOPLEFT,
                                 0))
    return std::unexpected(failure(src, "TIFF image data could not be read"));
  // Without an extra (alpha) sample the picture is opaque: keep it as RGB.
  std::uint16_t extra_count = 0;
  std::uint16_t* extra = nullptr;
  TIFFGetFieldDefaulted(tif, TIFFTAG_EXTRASAMPLES, &extra_count, &extra);
  // Compacting four bytes to three in place works forward, because pixel i's RGB goes to i * 3,
  // never past its source at i * 4.
  if (extra_count == 0) {
    std::uint8_t* d = img->data.data();
    const size_t n = static_cast<size_t>(s.w) * s.h;
    for (size_t i = 0; i < n; ++i) {
      d[i * 3] = d[i * 4];
      d[i * 3 + 1] = d[i * 4 + 1];
      d[i * 3 + 2] = d[i * 4 + 2];
    }
    img->layout = PixelLayout::Rgb8;
    img->data.resize(n * 3);
  }
  return std::move(*img);
}

}  // namespace

DecodeResult decode_tiff(const RegularFile& input) {
  FileReader in(input);
  TiffSource src{in, {}};
  TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(opts, on_error, &src);
  TIFFOpenOptionsSetWarningHandlerExtR(opts, on_warning, &src);
  // Caps each single allocation libtiff makes at the decoded-size limit.
  TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(MAX_DECODED_BYTES));
  TiffFile file;
  // Mode "rm" opens the file read-only without memory mapping.
  file.tif = TIFFClientOpenExt("file", "rm", &src, on_read, on_write, on_seek, on_close, on_size, on_map, on_unmap,
                               opts);
  TIFFOpenOptionsFree(opts);
  if (!file.tif) return std::unexpected(failure(src, "Not a readable TIFF file"));
  TIFF* tif = file.tif;

  Shape s{};
  if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.w) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.h))
    return std::unexpected(failure(src, "TIFF image size is missing"));
  if (s.w == 0 || s.h == 0) return std::unexpected(std::string("The image has no pixels (zero width or height)"));
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &s.spp);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &s.bps);
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &s.format);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &s.planar);
  if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &s.photometric))
    s.photometric = s.spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
  if (compression == COMPRESSION_JPEG && s.photometric == PHOTOMETRIC_YCBCR) {
    // Let the JPEG codec deliver RGB.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
    s.photometric = PHOTOMETRIC_RGB;
  }
  if (is_direct(s)) return decode_direct(tif, s, src);
  return decode_rgba(tif, s, src);
}

}  // namespace solvane

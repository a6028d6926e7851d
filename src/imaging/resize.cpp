#include "imaging/resize.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <vector>

namespace solvane {

Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  const double r = std::min(static_cast<double>(max_side) / width, static_cast<double>(max_side) / height);
  auto side = [&](std::uint32_t v) {
    const double s = std::round(static_cast<double>(v) * r);  // halves away from zero
    return s < 1.0 ? std::uint32_t{1} : static_cast<std::uint32_t>(std::min(s, 4294967295.0));
  };
  return {side(width), side(height)};
}

// Both filters read the decoded pixels where they lie. Besides the output they keep per-output
// tables and buffers for a fixed strip of source columns, so their memory does not grow with
// the source's shape: a row of fifty million pixels costs no more than a square image with the
// same output size.
//
// Triangle filter, one axis from `src` to `dst` samples: output i is centred on the source
// coordinate c = (i + 0.5) * src / dst, and source sample j (centred on j + 0.5) weighs
// 1 - |j + 0.5 - c| / s for it where that is positive, s = max(src / dst, 1). Each output is
// divided by the sum of its weights, so the borders keep their brightness.
namespace {

inline float to_255(std::uint8_t v) { return static_cast<float>(v); }
inline float to_255(std::uint16_t v) { return static_cast<float>(v) * (255.0f / 65535.0f); }
inline float to_255(float v) { return v * 255.0f; }

// The factor of to_255, for folding it into a filter weight.
template <class T>
constexpr float SCALE_255 = std::is_same_v<T, std::uint8_t>    ? 1.0f
                            : std::is_same_v<T, std::uint16_t> ? 255.0f / 65535.0f
                                                               : 255.0f;

inline std::uint8_t clamp_u8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v + 0.5f);
}

// The channels that are resampled for IC input and C output channels (3 or 4). Grey is
// resampled once and spread to R, G and B when written; an alpha the output drops is not
// resampled at all, and a missing one is written as 255.
template <int IC, int C>
struct Channels {
  static constexpr int colour = IC <= 2 ? 1 : 3;
  static constexpr bool alpha = C == 4 && (IC == 2 || IC == 4);
  static constexpr int count = colour + (alpha ? 1 : 0);
  // The input channel of working channel w: a colour channel, or the last one (alpha).
  static constexpr int source(int w) { return w < colour ? w : IC - 1; }

  // Writes one output pixel from its working values, each already scaled to 0..255.
  static void store(const float* v, std::uint8_t* out) {
    for (int c = 0; c < 3; ++c) out[c] = clamp_u8(v[colour == 1 ? 0 : c]);
    if constexpr (C == 4) out[3] = alpha ? clamp_u8(v[colour]) : 255;
  }
};

// Walks the source samples of an axis reduced from `src` to `dst` samples (dst <= src) in
// order. For sample j it gives the output i = floor(t) and f = t - i, t = (j + 0.5) * dst / src
// - 0.5 being the sample's position in output units: the sample weighs 1 - f for output i and
// f for output i + 1, and nothing for any other. t is kept exactly as i + rem / (2 * src).
class ReductionWalk {
 public:
  ReductionWalk(std::uint32_t src, std::uint32_t dst)
      : den_(2 * static_cast<std::uint64_t>(src)),
        step_(2 * static_cast<std::uint64_t>(dst)),
        inv_den_(1.0 / static_cast<double>(den_)) {
    // t of the first sample, (dst - src) / (2 * src), lies in (-1/2, 0].
    if (dst < src) {
      output_ = -1;
      rem_ = static_cast<std::uint64_t>(src) + dst;
    }
  }
  std::int64_t output() const { return output_; }
  float fraction() const { return static_cast<float>(static_cast<double>(rem_) * inv_den_); }
  void next() {
    rem_ += step_;
    if (rem_ >= den_) {
      rem_ -= den_;
      ++output_;
    }
  }

 private:
  std::uint64_t den_, step_;
  double inv_den_;
  std::int64_t output_ = 0;
  std::uint64_t rem_ = 0;
};

// Enlarging (dst > src): output i takes the at most two source samples with
// |j + 0.5 - c| < 1, j = first and first + 1, with the weights w0 and w1 (w1 may be 0).
struct EnlargeTap {
  std::uint32_t first;
  float w0, w1;
};

// The filter of one axis: for each output the reciprocal of its weight sum, and the taps when
// the axis is enlarged.
struct Axis {
  std::uint32_t src = 0, dst = 0;
  std::vector<float> norm;
  std::vector<EnlargeTap> taps;  // empty when reducing
  bool reduces() const { return dst <= src; }
};

Axis plan_axis(std::uint32_t src, std::uint32_t dst) {
  Axis a;
  a.src = src;
  a.dst = dst;
  std::vector<double> sum(dst, 0.0);
  if (dst <= src) {
    ReductionWalk walk(src, dst);
    for (std::uint32_t j = 0; j < src; ++j, walk.next()) {
      const std::int64_t i = walk.output();
      const float f = walk.fraction();
      if (i >= 0) sum[static_cast<size_t>(i)] += 1.0f - f;
      if (i + 1 < static_cast<std::int64_t>(dst)) sum[static_cast<size_t>(i + 1)] += f;
    }
  } else {
    a.taps.resize(dst);
    const double ratio = static_cast<double>(src) / dst;
    for (std::uint32_t i = 0; i < dst; ++i) {
      const double c = (i + 0.5) * ratio;
      const auto lo = static_cast<std::int64_t>(std::floor(c - 0.5));  // the sample left of c
      const auto weight = [&](std::int64_t j) {
        if (j < 0 || j >= static_cast<std::int64_t>(src)) return 0.0f;
        return static_cast<float>(std::max(0.0, 1.0 - std::abs(j + 0.5 - c)));
      };
      const std::int64_t first = std::clamp<std::int64_t>(lo, 0, src - 1);
      const EnlargeTap t{static_cast<std::uint32_t>(first), weight(first), first == lo ? weight(first + 1) : 0.0f};
      a.taps[i] = t;
      sum[i] = static_cast<double>(t.w0) + t.w1;
    }
  }
  a.norm.resize(dst);
  for (std::uint32_t i = 0; i < dst; ++i) a.norm[i] = sum[i] > 0 ? static_cast<float>(1.0 / sum[i]) : 0.0f;
  return a;
}

// Source columns are taken in strips of this many; the vertical filter's sums for one strip are
// all the float buffers there are besides per-output tables.
constexpr std::uint32_t STRIP = 1024;

// Where the columns of one strip fall on a reduced horizontal axis: for each, the output it
// gives 1 - f of its weight to (the next output gets f) and f, as the reduction walk gives
// them. Computed once per strip for all output rows.
struct StripColumns {
  std::vector<std::int64_t> output;
  std::vector<float> fraction;
};

// The horizontal filter of one output row, fed strip by strip with the row's vertical sums
// (IC floats per source column, 0..255 scale) and writing each output pixel as soon as all its
// source columns have passed.
template <int IC, int C>
class RowFilter {
  using Ch = Channels<IC, C>;
  static constexpr int W = Ch::count;

 public:
  explicit RowFilter(const Axis& ax) : ax_(ax), k_(ReductionWalk(ax.src, ax.dst).output()) {}

  // Columns [j0, j0 + n) of the row's vertical sums, in `v` (plus column j0 + n when it
  // exists, which an enlarged axis reads across the strip's edge). `scale` divides by the
  // vertical weight sum; `out` is the output row.
  void feed(const float* v, std::uint32_t j0, std::uint32_t n, const StripColumns& cols, float scale,
            std::uint8_t* out) {
    if (!ax_.reduces()) {
      // Outputs whose first tap lies in this strip.
      for (; x_ < ax_.dst && ax_.taps[x_].first < j0 + n; ++x_) {
        const EnlargeTap& t = ax_.taps[x_];
        const float* p = v + static_cast<size_t>(t.first - j0) * IC;
        float s[W];
        for (int c = 0; c < W; ++c)
          s[c] = p[Ch::source(c)] * t.w0 + (t.w1 != 0.0f ? p[IC + Ch::source(c)] * t.w1 : 0.0f);
        write(x_, s, scale, out);
      }
      return;
    }
    // Each source column feeds two neighbouring outputs: `a` collects output k, `b` output k + 1;
    // when the columns pass on to the next output, k is complete. Worked on in locals, which
    // stay in registers: the output bytes written meanwhile could alias the members.
    std::int64_t k = k_;
    float a[W], b[W];
    std::copy(a_, a_ + W, a);
    std::copy(b_, b_ + W, b);
    for (std::uint32_t j = 0; j < n; ++j, v += IC) {
      if (cols.output[j] != k) {
        if (k >= 0) write(static_cast<std::uint32_t>(k), a, scale, out);
        for (int c = 0; c < W; ++c) {
          a[c] = b[c];
          b[c] = 0.0f;
        }
        k = cols.output[j];
      }
      const float f = cols.fraction[j];
      const float g = 1.0f - f;
      for (int c = 0; c < W; ++c) {
        const float p = v[Ch::source(c)];
        a[c] += p * g;
        b[c] += p * f;
      }
    }
    if (j0 + n == ax_.src) {
      if (k >= 0) write(static_cast<std::uint32_t>(k), a, scale, out);
      if (k + 1 < static_cast<std::int64_t>(ax_.dst)) write(static_cast<std::uint32_t>(k + 1), b, scale, out);
    }
    k_ = k;
    std::copy(a, a + W, a_);
    std::copy(b, b + W, b_);
  }

 private:
  void write(std::uint32_t x, const float* sums, float scale, std::uint8_t* out) const {
    const float n = ax_.norm[x] * scale;
    float v[W];
    for (int c = 0; c < W; ++c) v[c] = sums[c] * n;
    Ch::store(v, out + static_cast<size_t>(x) * C);
  }

  const Axis& ax_;
  std::int64_t k_;
  float a_[W] = {}, b_[W] = {};
  std::uint32_t x_ = 0;  // next output when enlarging
};

// Adds `weight` times `count` samples of `src`, on the 0..255 scale, to `acc`; with SET the
// products replace what `acc` held.
template <bool SET, class T>
void add_weighted(const T* src, size_t count, float weight, float* acc) {
  weight *= SCALE_255<T>;
  for (size_t m = 0; m < count; ++m) acc[m] = (SET ? 0.0f : acc[m]) + static_cast<float>(src[m]) * weight;
}

// The same for two weights into two sums at once, each sample converted once; with SET_B the
// products replace what `b` held.
template <bool SET_B, class T>
void add_weighted2(const T* src, size_t count, float wa, float* a, float wb, float* b) {
  wa *= SCALE_255<T>;
  wb *= SCALE_255<T>;
  for (size_t m = 0; m < count; ++m) {
    const auto p = static_cast<float>(src[m]);
    a[m] += p * wa;
    b[m] = (SET_B ? 0.0f : b[m]) + p * wb;
  }
}

// Vertical filter first, horizontal second, in strips of source columns: each strip is run
// down the whole image once, its vertical sums handed to the output rows' horizontal filters.
template <class T, int IC, int C>
Image resize_triangle(const Image& src, std::uint32_t dst_w, std::uint32_t dst_h) {
  Image out;
  out.width = dst_w;
  out.height = dst_h;
  out.layout = C == 3 ? PixelLayout::Rgb8 : PixelLayout::Rgba8;
  out.data.resize(static_cast<size_t>(dst_w) * dst_h * C);

  const Axis hx = plan_axis(src.width, dst_w);
  const Axis vy = plan_axis(src.height, dst_h);
  std::vector<RowFilter<IC, C>> rows;
  rows.reserve(dst_h);
  for (std::uint32_t y = 0; y < dst_h; ++y) rows.emplace_back(hx);

  const T* pixels = reinterpret_cast<const T*>(src.data.data());
  const size_t stride = static_cast<size_t>(src.width) * IC;
  const auto out_row = [&](std::uint32_t y) { return out.data.data() + static_cast<size_t>(y) * dst_w * C; };
  // An enlarged axis reads one column past the strip.
  const std::uint32_t extra = hx.reduces() ? 0 : 1;
  std::vector<float> a(static_cast<size_t>(STRIP + extra) * IC), b(a.size());
  StripColumns cols{std::vector<std::int64_t>(STRIP), std::vector<float>(STRIP)};
  ReductionWalk columns(src.width, dst_w);

  for (std::uint32_t j0 = 0; j0 < src.width; j0 += STRIP) {
    const std::uint32_t n = std::min(STRIP, src.width - j0);
    const size_t len = static_cast<size_t>(std::min(n + extra, src.width - j0)) * IC;
    const T* column = pixels + static_cast<size_t>(j0) * IC;
    if (hx.reduces())
      for (std::uint32_t j = 0; j < n; ++j, columns.next()) {
        cols.output[j] = columns.output();
        cols.fraction[j] = columns.fraction();
      }
    const auto feed = [&](std::uint32_t y, const float* sums) {
      rows[y].feed(sums, j0, n, cols, vy.norm[y], out_row(y));
    };
    if (vy.reduces()) {
      // Source rows in order, each added into the two output rows it feeds: `a` collects
      // output row k, `b` row k + 1. A row that starts `b` writes it rather than adding to it,
      // which saves clearing it.
      std::fill(a.begin(), a.end(), 0.0f);
      std::fill(b.begin(), b.end(), 0.0f);
      bool b_stale = false;
      ReductionWalk walk(src.height, dst_h);
      std::int64_t k = walk.output();
      for (std::uint32_t y = 0; y < src.height; ++y, walk.next()) {
        if (walk.output() != k) {
          if (k >= 0) feed(static_cast<std::uint32_t>(k), a.data());
          std::swap(a, b);
          if (b_stale) std::fill(a.begin(), a.begin() + static_cast<std::ptrdiff_t>(len), 0.0f);
          b_stale = true;
          k = walk.output();
        }
        const T* s = column + y * stride;
        const float f = walk.fraction();
        if (f == 0.0f) {
          add_weighted<false>(s, len, 1.0f, a.data());
        } else if (b_stale) {
          add_weighted2<true>(s, len, 1.0f - f, a.data(), f, b.data());
          b_stale = false;
        } else {
          add_weighted2<false>(s, len, 1.0f - f, a.data(), f, b.data());
        }
      }
      if (b_stale) std::fill(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(len), 0.0f);
      if (k >= 0) feed(static_cast<std::uint32_t>(k), a.data());
      if (k + 1 < static_cast<std::int64_t>(dst_h)) feed(static_cast<std::uint32_t>(k + 1), b.data());
    } else {
      // Each output row from at most two source rows.
      for (std::uint32_t y = 0; y < dst_h; ++y) {
        const EnlargeTap& t = vy.taps[y];
        add_weighted<true>(column + t.first * stride, len, t.w0, a.data());
        if (t.w1 != 0.0f) add_weighted<false>(column + (t.first + 1) * stride, len, t.w1, a.data());
        feed(y, a.data());
      }
    }
  }
  return out;
}

template <class T, int IC, int C>
Image resize_nearest(const Image& src, std::uint32_t dst_w, std::uint32_t dst_h) {
  Image out;
  out.width = dst_w;
  out.height = dst_h;
  out.layout = C == 3 ? PixelLayout::Rgb8 : PixelLayout::Rgba8;
  out.data.resize(static_cast<size_t>(dst_w) * dst_h * C);
  std::vector<std::uint32_t> xs(dst_w);
  for (std::uint32_t x = 0; x < dst_w; ++x)
    xs[x] = std::min<std::uint32_t>(static_cast<std::uint32_t>((x + 0.5) * src.width / dst_w), src.width - 1);
  const T* pixels = reinterpret_cast<const T*>(src.data.data());
  std::uint8_t* o = out.data.data();
  for (std::uint32_t y = 0; y < dst_h; ++y) {
    const auto sy = std::min<std::uint32_t>(static_cast<std::uint32_t>((y + 0.5) * src.height / dst_h), src.height - 1);
    const T* row = pixels + static_cast<size_t>(sy) * src.width * IC;
    for (std::uint32_t x = 0; x < dst_w; ++x, o += C) {
      const T* p = row + static_cast<size_t>(xs[x]) * IC;
      if constexpr (IC <= 2) {
        o[0] = o[1] = o[2] = clamp_u8(to_255(p[0]));
      } else {
        for (int c = 0; c < 3; ++c) o[c] = clamp_u8(to_255(p[c]));
      }
      if constexpr (C == 4) o[3] = IC == 2 || IC == 4 ? clamp_u8(to_255(p[IC - 1])) : 255;
    }
  }
  return out;
}

// Calls F<T, IC, C> for the image's sample type and channel count.
template <template <class, int, int> class F, int C>
Image dispatch(const Image& src, std::uint32_t w, std::uint32_t h) {
  const int ic = layout_channels(src.layout);
  const auto by_channels = [&]<class T>() {
    switch (ic) {
      case 1: return F<T, 1, C>::run(src, w, h);
      case 2: return F<T, 2, C>::run(src, w, h);
      case 3: return F<T, 3, C>::run(src, w, h);
      default: return F<T, 4, C>::run(src, w, h);
    }
  };
  switch (layout_bit_depth(src.layout)) {
    case 8: return by_channels.template operator()<std::uint8_t>();
    case 16: return by_channels.template operator()<std::uint16_t>();
    default: return by_channels.template operator()<float>();
  }
}

template <class T, int IC, int C>
struct Triangle {
  static Image run(const Image& s, std::uint32_t w, std::uint32_t h) { return resize_triangle<T, IC, C>(s, w, h); }
};
template <class T, int IC, int C>
struct Nearest {
  static Image run(const Image& s, std::uint32_t w, std::uint32_t h) { return resize_nearest<T, IC, C>(s, w, h); }
};

}  // namespace

Image resize_triangle_u8(const Image& src, std::uint32_t width, std::uint32_t height, int out_channels) {
  return out_channels == 3 ? dispatch<Triangle, 3>(src, width, height) : dispatch<Triangle, 4>(src, width, height);
}

Image resize_nearest_u8(const Image& src, std::uint32_t width, std::uint32_t height, int out_channels) {
  return out_channels == 3 ? dispatch<Nearest, 3>(src, width, height) : dispatch<Nearest, 4>(src, width, height);
}

}  // namespace solvane

#include "imaging/resize.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "imaging/pixels.h"

namespace solvane {

Size fit_size(std::uint32_t width, std::uint32_t height, std::uint32_t max_side) {
  const double r = std::min(static_cast<double>(max_side) / width, static_cast<double>(max_side) / height);
  auto side = [&](std::uint32_t v) {
    const double s = std::round(static_cast<double>(v) * r);  // halves away from zero
    return s < 1.0 ? std::uint32_t{1} : static_cast<std::uint32_t>(std::min(s, 4294967295.0));
  };
  return {side(width), side(height)};
}

namespace {

// Contributions of source samples to each output sample along one axis: output i reads
// source [start[i], start[i] + count[i]) with the weights at weights[offset[i] ...].
struct Taps {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> count;
  std::vector<std::uint32_t> offset;
  std::vector<float> weights;
  std::uint32_t max_count = 0;
};

// Triangle kernel of radius 1, widened by the reduction ratio so every source sample counts.
Taps triangle_taps(std::uint32_t src, std::uint32_t dst) {
  Taps t;
  t.start.resize(dst);
  t.count.resize(dst);
  t.offset.resize(dst);
  const double ratio = static_cast<double>(src) / dst;
  const double scale = std::max(ratio, 1.0);
  const double support = scale;  // kernel radius 1 in output units
  for (std::uint32_t i = 0; i < dst; ++i) {
    const double center = (i + 0.5) * ratio;
    auto left = static_cast<std::int64_t>(std::floor(center - support));
    auto right = static_cast<std::int64_t>(std::ceil(center + support));
    left = std::clamp<std::int64_t>(left, 0, src - 1);
    right = std::clamp<std::int64_t>(right, left + 1, src);
    t.start[i] = static_cast<std::uint32_t>(left);
    t.offset[i] = static_cast<std::uint32_t>(t.weights.size());
    double sum = 0;
    const size_t first = t.weights.size();
    for (std::int64_t j = left; j < right; ++j) {
      const double d = std::abs((j + 0.5 - center) / scale);
      const double w = d < 1.0 ? 1.0 - d : 0.0;
      t.weights.push_back(static_cast<float>(w));
      sum += w;
    }
    // Trim zero weights at both ends so the inner loops do no useless work.
    size_t lo = first, hi = t.weights.size();
    while (hi - lo > 1 && t.weights[lo] == 0.0f) ++lo;
    while (hi - lo > 1 && t.weights[hi - 1] == 0.0f) --hi;
    if (sum <= 0) {
      // Cannot happen for a triangle of radius >= 1, but keep every output defined.
      t.weights.resize(first);
      t.weights.push_back(1.0f);
      t.start[i] = static_cast<std::uint32_t>(std::clamp<std::int64_t>(static_cast<std::int64_t>(center), 0, src - 1));
      t.count[i] = 1;
    } else {
      std::vector<float> kept(t.weights.begin() + static_cast<std::ptrdiff_t>(lo),
                              t.weights.begin() + static_cast<std::ptrdiff_t>(hi));
      t.start[i] += static_cast<std::uint32_t>(lo - first);
      t.weights.resize(first);
      for (float w : kept) t.weights.push_back(static_cast<float>(w / sum));
      t.count[i] = static_cast<std::uint32_t>(kept.size());
    }
    t.max_count = std::max(t.max_count, t.count[i]);
  }
  return t;
}

inline std::uint8_t clamp_u8(float v) {
  if (!(v > 0.0f)) return 0;
  if (v >= 255.0f) return 255;
  return static_cast<std::uint8_t>(v + 0.5f);
}

// Horizontal pass of one row: `in` has src_w pixels of C floats, `out` dst_w pixels.
template <int C>
void resample_row(const float* in, const Taps& t, std::uint32_t dst_w, float* out) {
  for (std::uint32_t x = 0; x < dst_w; ++x) {
    const float* w = t.weights.data() + t.offset[x];
    const float* s = in + static_cast<size_t>(t.start[x]) * C;
    float acc[C] = {};
    for (std::uint32_t k = 0; k < t.count[x]; ++k, s += C)
      for (int c = 0; c < C; ++c) acc[c] += s[c] * w[k];
    for (int c = 0; c < C; ++c) out[static_cast<size_t>(x) * C + c] = acc[c];
  }
}

template <int C>
Image resize_triangle(const Image& src, std::uint32_t dst_w, std::uint32_t dst_h) {
  Image out;
  out.width = dst_w;
  out.height = dst_h;
  out.layout = C == 3 ? PixelLayout::Rgb8 : PixelLayout::Rgba8;
  out.data.resize(static_cast<size_t>(dst_w) * dst_h * C);

  const Taps th = triangle_taps(src.width, dst_w);
  const Taps tv = triangle_taps(src.height, dst_h);
  const size_t row_len = static_cast<size_t>(dst_w) * C;
  // Ring of horizontally resampled source rows; the vertical windows only move forward, so
  // every source row is resampled once.
  const std::uint32_t ring = tv.max_count;
  std::vector<float> rows(static_cast<size_t>(ring) * row_len);
  std::vector<std::int64_t> held(ring, -1);
  std::vector<float> line(static_cast<size_t>(src.width) * C);
  std::vector<float> acc(row_len);

  for (std::uint32_t y = 0; y < dst_h; ++y) {
    std::fill(acc.begin(), acc.end(), 0.0f);
    const float* w = tv.weights.data() + tv.offset[y];
    for (std::uint32_t k = 0; k < tv.count[y]; ++k) {
      const std::uint32_t sy = tv.start[y] + k;
      float* r = rows.data() + static_cast<size_t>(sy % ring) * row_len;
      if (held[sy % ring] != sy) {
        read_row_255(src, sy, C, line.data());
        resample_row<C>(line.data(), th, dst_w, r);
        held[sy % ring] = sy;
      }
      const float wk = w[k];
      for (size_t i = 0; i < row_len; ++i) acc[i] += r[i] * wk;
    }
    std::uint8_t* o = out.data.data() + static_cast<size_t>(y) * row_len;
    for (size_t i = 0; i < row_len; ++i) o[i] = clamp_u8(acc[i]);
  }
  return out;
}

template <int C>
Image resize_nearest(const Image& src, std::uint32_t dst_w, std::uint32_t dst_h) {
  Image out;
  out.width = dst_w;
  out.height = dst_h;
  out.layout = C == 3 ? PixelLayout::Rgb8 : PixelLayout::Rgba8;
  out.data.resize(static_cast<size_t>(dst_w) * dst_h * C);
  std::vector<std::uint32_t> xs(dst_w);
  for (std::uint32_t x = 0; x < dst_w; ++x)
    xs[x] = std::min<std::uint32_t>(static_cast<std::uint32_t>((x + 0.5) * src.width / dst_w), src.width - 1);
  std::vector<float> line(static_cast<size_t>(src.width) * C);
  std::int64_t loaded = -1;
  for (std::uint32_t y = 0; y < dst_h; ++y) {
    const auto sy = std::min<std::uint32_t>(static_cast<std::uint32_t>((y + 0.5) * src.height / dst_h), src.height - 1);
    if (loaded != sy) {
      read_row_255(src, sy, C, line.data());
      loaded = sy;
    }
    std::uint8_t* o = out.data.data() + static_cast<size_t>(y) * dst_w * C;
    for (std::uint32_t x = 0; x < dst_w; ++x)
      for (int c = 0; c < C; ++c) o[static_cast<size_t>(x) * C + c] = clamp_u8(line[static_cast<size_t>(xs[x]) * C + c]);
  }
  return out;
}

}  // namespace

Image resize_triangle_u8(const Image& src, std::uint32_t width, std::uint32_t height, int out_channels) {
  return out_channels == 3 ? resize_triangle<3>(src, width, height) : resize_triangle<4>(src, width, height);
}

Image resize_nearest_u8(const Image& src, std::uint32_t width, std::uint32_t height, int out_channels) {
  return out_channels == 3 ? resize_nearest<3>(src, width, height) : resize_nearest<4>(src, width, height);
}

}  // namespace solvane

// Replays the load_image fuzz target without libFuzzer: every file of a corpus folder, a few
// cut-short copies of it, then a fixed number of mutations of each, drawn from a seeded generator so that every run
// feeds the same inputs. Built with the sanitizers, it is a test: any fault stops the program.
//   fuzz_replay <corpus folder> <mutations per file>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerInitialize(int*, char***);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// xorshift64*: small, fast and the same everywhere.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint64_t next() {
    state_ ^= state_ >> 12;
    state_ ^= state_ << 25;
    state_ ^= state_ >> 27;
    return state_ * 0x2545F4914F6CDD1Dull;
  }
  size_t below(size_t n) { return n == 0 ? 0 : static_cast<size_t>(next() % n); }

 private:
  std::uint64_t state_;
};

// Values that tend to sit on the edges of size and offset checks.
constexpr std::uint32_t INTERESTING[] = {0,      1,       0x7F,       0x80,       0xFF,       0x100, 0x7FFF, 0x8000,
                                         0xFFFF, 0x10000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 16384, 65535};

// One to four edits of the file after its first byte (the byte that picks the extension, which
// a few mutations change too).
Bytes mutate(const Bytes& seed, Random& r) {
  Bytes b = seed;
  const int edits = 1 + static_cast<int>(r.below(4));
  for (int e = 0; e < edits && b.size() > 1; ++e) {
    const size_t at = 1 + r.below(b.size() - 1);
    switch (r.below(7)) {
      case 0: b[at] ^= static_cast<std::uint8_t>(1u << r.below(8)); break;
      case 1: b[at] = static_cast<std::uint8_t>(INTERESTING[r.below(std::size(INTERESTING))]); break;
      case 2: {  // a 16- or 32-bit field, either byte order
        const std::uint32_t v = INTERESTING[r.below(std::size(INTERESTING))];
        const size_t width = r.below(2) ? 4 : 2;
        const bool big = r.below(2) != 0;
        for (size_t i = 0; i < width && at + i < b.size(); ++i)
          b[at + i] = static_cast<std::uint8_t>(v >> (8 * (big ? width - 1 - i : i)));
        break;
      }
      case 3: b.resize(at); break;  // cut short
      case 4: {                     // random bytes inserted
        Bytes extra(1 + r.below(16));
        for (auto& x : extra) x = static_cast<std::uint8_t>(r.next());
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(at), extra.begin(), extra.end());
        break;
      }
      case 5: {  // a stretch removed
        const size_t n = std::min(b.size() - at, 1 + r.below(32));
        b.erase(b.begin() + static_cast<std::ptrdiff_t>(at), b.begin() + static_cast<std::ptrdiff_t>(at + n));
        break;
      }
      default: b[0] = static_cast<std::uint8_t>(r.next()); break;  // another extension
    }
  }
  return b;
}

Bytes read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <corpus folder> <mutations per file>\n", argv[0]);
    return 2;
  }
  const int mutations = std::atoi(argv[2]);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    std::fprintf(stderr, "no corpus files in %s\n", argv[1]);
    return 2;
  }
  LLVMFuzzerInitialize(&argc, &argv);
  std::size_t runs = 0;
  for (size_t f = 0; f < files.size(); ++f) {
    const Bytes seed = read_bytes(files[f]);
    LLVMFuzzerTestOneInput(seed.data(), seed.size());
    ++runs;
    // The file empty, cut inside its header and cut in half.
    for (const size_t keep : {size_t{1}, size_t{2}, size_t{9}, size_t{17}, seed.size() / 2}) {
      if (keep >= seed.size()) continue;
      LLVMFuzzerTestOneInput(seed.data(), keep);
      ++runs;
    }
    Random r(f + 1);
    for (int m = 0; m < mutations; ++m, ++runs) {
      const Bytes input = mutate(seed, r);
      LLVMFuzzerTestOneInput(input.data(), input.size());
    }
  }
  std::printf("%zu inputs from %zu corpus files\n", runs, files.size());
  return 0;
}

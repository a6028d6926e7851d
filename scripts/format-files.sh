# Sourced by scripts/format and scripts/check-format: what they work on and with.

# clang-format 14, Debian's (scripts/install-deps); another version lays some lines out differently.
CLANG_FORMAT="${CLANG_FORMAT:-clang-format}"

# Our tracked C and C++ sources, NUL-separated.
cpp_files() {
  git ls-files -z -- 'src/*.c' 'src/*.cpp' 'src/*.h' 'tests/*.c' 'tests/*.cpp' 'tests/*.h' \
    'bench/*.c' 'bench/*.cpp' 'bench/*.h'
}

# Prettier and ESLint come with the interface's packages (scripts/build installs them too).
ensure_ui_packages() {
  if [ ! -x ui/node_modules/.bin/eslint ] || [ ! -x ui/node_modules/.bin/prettier ]; then
    (cd ui && npm ci --silent)
  fi
}

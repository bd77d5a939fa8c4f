#!/usr/bin/env bash
# Installs the Debian packages a task needs, when any is missing.
#   install-deps.sh run     build and run the program (compiler, CMake, Ninja, BLAS, LAPACK)
#   install-deps.sh test    the above and GoogleTest (the default)
#   install-deps.sh bench   the above and Google Benchmark
#   install-deps.sh fuzz    the above, clang, and the clang runtime (libFuzzer, sanitizers) of the
#                           installed clang's own version
set -euo pipefail
task=${1:-test}
packages=(cmake ninja-build g++ liblapack-dev libblas-dev)
case "$task" in
  run) ;;
  test) packages+=(libgtest-dev) ;;
  bench) packages+=(libgtest-dev libbenchmark-dev) ;;
  fuzz) packages+=(libgtest-dev clang) ;;
  *) echo "install-deps.sh: unknown task '$task' (run, test, bench or fuzz)" >&2; exit 2 ;;
esac

sudo_cmd=""
[ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
updated=false
install() {
  local missing=()
  for p in "$@"; do dpkg -s "$p" >/dev/null 2>&1 || missing+=("$p"); done
  [ ${#missing[@]} -eq 0 ] && return 0
  echo "installing: ${missing[*]}"
  if [ "$updated" = false ]; then $sudo_cmd apt-get update -qq; updated=true; fi
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
}
install "${packages[@]}"
# The static program of a Release build links LAPACK's Fortran runtime, whose static library comes
# with the development package of the installed compiler's own version.
gcc_major=$(g++ -dumpversion | cut -d. -f1)
install "libgfortran-$gcc_major-dev"

if [ "$task" = fuzz ]; then
  # The runtime package carries clang's major version in its name: take the one of this clang.
  major=$(clang --version | sed -n 's/.*clang version \([0-9][0-9]*\).*/\1/p' | head -n 1)
  [ -n "$major" ] || { echo "install-deps.sh: cannot tell the version of clang" >&2; exit 1; }
  install "libclang-rt-$major-dev"
fi

# shellcheck shell=bash
# Sourced by scripts/bundle.sh, scripts/package-check.sh and
# scripts/bundle-check.sh: what they read from a build folder and from the
# source tree, each in one place, and the second build both checks compare
# with the first.
#   cache_value <build> <name>        a value of the build's CMake cache
#   bundle_value <build> <name>       a value the build wrote into bundle.conf;
#                                     fails, saying so, when it wrote none
#   default_source_date_epoch <source folder>
#                                     exports SOURCE_DATE_EPOCH: the last
#                                     commit's time unless it is set already
#   read_system_list                  SYSTEM_LIBRARY: soname -> package, for
#                                     each library the bundle leaves to the
#                                     player's system
#   dynamic_entries <tag>             the values of one tag (NEEDED, RUNPATH)
#                                     in readelf -d output on standard input
#   second_build <build> <folder>     builds the same commit again in the
#                                     folder, as the first was configured
#   expect_hardened <what> <program>  (the checks: needs checks.sh's fail)
# The functions return non-zero after printing why; each script decides
# what that means to it.

SHIPPING_SOURCE=$(realpath "$(dirname "${BASH_SOURCE[0]}")/..")
readonly SHIPPING_SOURCE
readonly SYSTEM_LIST=$SHIPPING_SOURCE/packaging/bundle/system-libraries
# The newest C and C++ library versions the bundle asks the player's system
# for, one a line (the bundle check compares them with the files).
# shellcheck disable=SC2034 # for the scripts that source this
readonly SYSTEM_VERSIONS=$SHIPPING_SOURCE/packaging/bundle/system-versions

cache_value() { # <build> <name>
  sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"
}

bundle_value() { # <build> <name>
  local value
  value=$(sed -n "s/^$2=//p" "$1/bundle.conf")
  if [[ -z $value ]]; then
    echo "$1/bundle.conf names no $2" >&2
    return 1
  fi
  echo "$value"
}

# As Debian's builders set it: every time stamp in the package and the
# bundle is this one.
default_source_date_epoch() { # <source folder>
  if [[ -z ${SOURCE_DATE_EPOCH:-} ]]; then
    SOURCE_DATE_EPOCH=$(git -C "$1" log -1 --format=%ct) || {
      echo "No SOURCE_DATE_EPOCH and no git history in $1" >&2
      return 1
    }
  fi
  export SOURCE_DATE_EPOCH
}

read_system_list() {
  local soname package
  declare -gA SYSTEM_LIBRARY=()
  # shellcheck disable=SC2034 # for the scripts that source this
  while read -r soname package _; do
    [[ -z $soname || $soname == \#* ]] || SYSTEM_LIBRARY[$soname]=$package
  done <"$SYSTEM_LIST"
}

dynamic_entries() { # <tag>
  sed -n "s/.*($1).*\[\(.*\)\]\$/\1/p"
}

# A fresh build folder elsewhere, with only what the package and the bundle
# hold. Given a folder that holds this build already, it only checks that
# nothing is out of date: one second build serves both checks.
second_build() { # <build> <folder>
  local log=$2/second-build.log
  mkdir -p "$2" || return 1
  echo "Building again in $2 (SOURCE_DATE_EPOCH=$SOURCE_DATE_EPOCH)"
  if ! {
    cmake -S "$(cache_value "$1" CMAKE_HOME_DIRECTORY)" -B "$2" -G "$(cache_value "$1" CMAKE_GENERATOR)" \
      -DCMAKE_BUILD_TYPE="$(cache_value "$1" CMAKE_BUILD_TYPE)" \
      -DCMAKE_CXX_FLAGS="$(cache_value "$1" CMAKE_CXX_FLAGS)" \
      -DQM_BUILD_TESTS=OFF -DQM_BUILD_BENCHMARKS=OFF \
      -DQM_DATA_GROUP="$(cache_value "$1" QM_DATA_GROUP)" \
      -DQM_VAR_DATA_DIR="$(cache_value "$1" QM_VAR_DATA_DIR)" \
      -DQM_GAME_DIR="$(cache_value "$1" QM_GAME_DIR)" \
      -DQM_PACKAGE_MAINTAINER="$(cache_value "$1" QM_PACKAGE_MAINTAINER)" \
      && cmake --build "$2" -j2 --target Setup qm_pad qm_bundle_setup qm_package_documents
  } >>"$log" 2>&1; then
    tail -n 30 "$log" >&2
    echo "The second build in $2 failed" >&2
    return 1
  fi
}

# What Debian's hardening leaves in a program: position-independent, bound
# at start and its relocations read-only afterwards, the stack protector and
# the fortified C library calls in use.
expect_hardened() { # <what> <program>
  local header dynamic segments symbols
  header=$(readelf -hW "$2") dynamic=$(readelf -dW "$2") segments=$(readelf -lW "$2")
  symbols=$(readelf -W --dyn-syms "$2")
  grep -qE '^ *Type: +DYN ' <<<"$header" && grep -qE '\(FLAGS_1\).* PIE\b' <<<"$dynamic" \
    || fail "$1 is not PIE"
  grep -qE '\(FLAGS\).*\bBIND_NOW\b|\(FLAGS_1\).* NOW\b' <<<"$dynamic" || fail "$1 is not bound at start (BIND_NOW)"
  grep -qE '^ *GNU_RELRO ' <<<"$segments" || fail "$1 has no GNU_RELRO segment"
  grep -qE ' __stack_chk_fail(@|$)' <<<"$symbols" || fail "$1 has no stack protector (__stack_chk_fail)"
  # Whole outputs, not grep -q: under pipefail, a reader that stops at its
  # first match can fail the writer with SIGPIPE.
  local fortified
  fortified=$(grep -oE ' __[a-z0-9_]+_chk(@|$)' <<<"$symbols" | grep -vw __stack_chk_fail)
  [[ -n $fortified ]] || fail "$1 calls no fortified functions (__*_chk)"
}

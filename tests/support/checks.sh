# shellcheck shell=bash
# Reporting for the shell tests: a failed check prints one FAIL line and the
# script goes on, so one run shows every fault; finish ends the script with
# the count.
#   source checks.sh
#   fail <message> | expect_equal ... | expect_contains ...
#   finish [what is checked]   ("check" unless told, e.g. "package check")

FAILURES=0

fail() {
  echo "FAIL: $*" >&2
  FAILURES=$((FAILURES + 1))
}

expect_equal() { # <what> <expected> <actual>
  [[ "$2" == "$3" ]] || fail "$1: expected '$2', got '$3'"
}

expect_contains() { # <what> <word> <text>: the word appears in the text
  [[ " ${3//,/ } " == *" $2 "* ]] || fail "$1: '$2' not in '$3'"
}

finish() { # [what is checked]
  local what=${1:-check}
  if ((FAILURES)); then
    echo "$FAILURES $what(s) failed." >&2
    exit 1
  fi
  echo "All ${what}s passed."
  exit 0
}

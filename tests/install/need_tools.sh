# need_tools TOOL...: the test is skipped (exit 77, which ctest reports as a
# skip) when one of the tools it runs is not installed. Sourced by the tests.
need_tools() {
  local tool
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is not installed (scripts/setup.sh --tests installs it)"
      exit 77
    fi
  done
}

# The run configuration that `scripts/run` builds, in one place so that
# `scripts/test` checks the same thing. Sourced, not run.
#
#   moravine_configure_run DIR        configures DIR as the run build
#   MORAVINE_RUN_TARGETS              what `scripts/run` builds
#   MORAVINE_DEMO_TARGETS             what `scripts/run --demo` builds as well

MORAVINE_RUN_TARGETS=(moravine)
MORAVINE_DEMO_TARGETS=(moravine-fake-server)

moravine_configure_run() {
  cmake -S "$ROOT" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DMORAVINE_BUILD_TESTS=OFF -DMORAVINE_BUILD_BENCH=OFF >/dev/null
}

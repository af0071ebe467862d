# Sourced, with no arguments, at the top of a script that runs the shell's
# tour on the AT-SPI bus: sets `dir` and `tour` (built when missing) and,
# unless this is the inner run, runs the calling script again under Xvfb
# (display $VOZOR_XVFB_DISPLAY, any free one if unset) and a private D-Bus
# session, with --inner before its arguments; the inner run finds its own
# arguments in "$@" again.
dir=${VOZOR_BUILD_DIR:-build}
tour="$dir/tests/ui/access/shell_tour"
[ -x "$tour" ] || cmake --build "$dir" --target shell_tour

if [ "${1:-}" != "--inner" ]; then
  if [ -n "${VOZOR_XVFB_DISPLAY:-}" ]; then
    display=(-n "$VOZOR_XVFB_DISPLAY")
  else
    display=(-a)
  fi
  exec xvfb-run "${display[@]}" -s "-screen 0 1280x800x24 -nolisten tcp" \
    dbus-run-session -- "$0" --inner "$@"
fi
shift

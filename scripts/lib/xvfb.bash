# Sourced by scripts that need a private X display.

# start_xvfb <screen WxHxD> <folder for its files>
# Starts Xvfb on a display number it picks itself (-displayfd) and waits until it reports
# that number, which it does once it accepts connections. -noreset: by default the server
# resets when its last client leaves, and a program started during that waits for it.
# Sets xvfb_pid and xvfb_display.
start_xvfb() {
  local screen=$1 dir=$2 n
  : > "$dir/xvfb.display"
  Xvfb -displayfd 3 -screen 0 "$screen" -br -nolisten tcp -noreset 3>"$dir/xvfb.display" >"$dir/xvfb.log" 2>&1 &
  xvfb_pid=$!
  # read succeeds only on a whole line: the number and its newline.
  for _ in $(seq 200); do
    if read -r n < "$dir/xvfb.display"; then
      xvfb_display=:$n
      return 0
    fi
    if ! kill -0 "$xvfb_pid" 2>/dev/null; then
      echo "start_xvfb: Xvfb exited before it reported a display number. Its output:" >&2
      tail -n 20 "$dir/xvfb.log" >&2
      return 1
    fi
    sleep 0.05
  done
  echo "start_xvfb: Xvfb (pid $xvfb_pid) reported no display number on -displayfd within 10 s" >&2
  return 1
}

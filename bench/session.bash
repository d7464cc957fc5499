# Sourced by the start-up benchmarks: a private X display and a private PulseAudio server with a
# null sink, their files in a new temporary folder; the user's own are not touched. Sets tmp
# (removed on exit), DISPLAY, the PULSE_* variables and XDG_RUNTIME_DIR.
# start_session <name for messages>
source scripts/lib/xvfb.bash

start_session() {
  local name=$1
  tmp=$(mktemp -d /tmp/quarnel-$name-XXXXXX)
  pids=()
  cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$tmp"
  }
  trap cleanup EXIT

  start_xvfb 1024x768x24 "$tmp"
  pids+=("$xvfb_pid")

  # A private sound server with a null sink, its files in $tmp; the user's own is not touched.
  mkdir -p "$tmp/pulse"
  env -u DISPLAY -u WAYLAND_DISPLAY HOME="$tmp/pulse" XDG_RUNTIME_DIR="$tmp/pulse" XDG_CONFIG_HOME="$tmp/pulse" \
    XDG_STATE_HOME="$tmp/pulse" PULSE_RUNTIME_PATH="$tmp/pulse" PULSE_STATE_PATH="$tmp/pulse" \
    DBUS_SESSION_BUS_ADDRESS="unix:path=$tmp/no-bus" DBUS_SYSTEM_BUS_ADDRESS="unix:path=$tmp/no-bus" \
    pulseaudio -n --daemonize=no --system=no --exit-idle-time=-1 --use-pid-file=no --high-priority=no \
    --realtime=no --log-target=stderr --log-level=error \
    -L "module-native-protocol-unix socket=$tmp/native auth-anonymous=1" \
    -L "module-null-sink sink_name=measure rate=44100 channels=2 format=s16le" 2>"$tmp/pulse.log" &
  pulse=$!
  pids+=("$pulse")
  printf 'autospawn = no\n' > "$tmp/client.conf"
  export PULSE_SERVER="unix:$tmp/native" PULSE_CLIENTCONFIG="$tmp/client.conf" PULSE_COOKIE="$tmp/cookie"
  answered=
  for _ in $(seq 100); do
    pactl info >/dev/null 2>&1 && { answered=1; break; }
    kill -0 "$pulse" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$answered" ]; then
    echo "bench/$name: the private pulseaudio did not answer on $tmp/native within 5 s. Its log:" >&2
    cat "$tmp/pulse.log" >&2
    exit 1
  fi
  pactl set-default-sink measure

  export DISPLAY=$xvfb_display QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$tmp"
}

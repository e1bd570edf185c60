# Sourced: gives the caller an X display. Without DISPLAY it starts Xvfb on a free display number
# and stops it when the caller exits (call lmi_stop_display from the caller's EXIT trap).
lmi_xvfb_pid=
lmi_start_display() {
  [ -n "${DISPLAY:-}" ] && return 0
  local numberfile
  numberfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$numberfile" </dev/null >/dev/null 2>&1 &
  lmi_xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$numberfile" ] && break
    sleep 0.1
  done
  export DISPLAY=":$(tr -d '[:space:]' <"$numberfile")"
  rm -f "$numberfile"
}
lmi_stop_display() {
  [ -n "$lmi_xvfb_pid" ] && kill "$lmi_xvfb_pid" 2>/dev/null
  lmi_xvfb_pid=
}

# Sourced by the scripts that drive the real screensaver.
#
# end_with_input KIND PID: sends one kind of input (key, special, click,
# move) to the display and waits for process PID to end; sets $status to its
# exit status, or 'running', and $tries to the inputs sent. The program takes
# input as the end only once it has made 26 idle calls; when every call
# draws, as on a software renderer, that is 26 frames, which a loaded machine
# may not have drawn yet. So the input is repeated every half second (the
# pointer to a new position each time) for up to a minute.
end_with_input() {
  local kind=$1 pid=$2
  status=running
  for tries in $(seq 1 120); do
    case $kind in
      key) xdotool key a ;;
      special) xdotool key F5 ;;
      click) xdotool click 1 ;;
      move) xdotool mousemove_relative 7 3 ;;
    esac
    for _ in $(seq 1 10); do
      if ! kill -0 "$pid" 2>/dev/null; then wait "$pid"; status=$?; return; fi
      sleep 0.05
    done
  done
}

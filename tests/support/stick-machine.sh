# Sourced by the desktop tests and benchmarks: two states of one machine, the
# captured notebook with a slow USB 2 stick on its left-front port
# ($work/plugged) and the same notebook with that port empty ($work/empty).
# $work/root points at the empty one; `swap plugged` (or `swap empty`) points
# it at the other at once, as a plug-in or an unplug.
#
#   stick_machine DATA_DIR WORK_DIR
stick_machine() {
  local data=$1 work=$2 l t
  cp -a "$data/emarked-usb2-stick" "$work/plugged"
  cp -a "$work/plugged" "$work/empty"
  for l in sys/class/typec/port0-partner sys/class/typec/port0-cable sys/class/typec/port0-plug0 \
    sys/bus/usb/devices/1-1 sys/bus/usb/devices/1-1:1.0; do
    t=$(readlink -m "$work/empty/$l")
    rm -rf "$t" "$work/empty/$l"
  done
  ln -s empty "$work/root"
}
swap() { ln -s "$1" "$work/root.new" && mv -T "$work/root.new" "$work/root"; }

# Sourced by the desktop test scripts: a scratch folder ($work) and the list
# of processes the test starts ($pids, by id), both ended when the script
# exits, however it exits.
work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# Timing helpers for the session test scripts (sourced).
#
#   now                      seconds since the epoch, with fractions
#   since T                  seconds from T to now, two decimals
#   await LIMIT CMD ARGS...  runs CMD until it succeeds, for at most LIMIT
#                            seconds, every AWAIT_STEP seconds (default 0.1);
#                            fails when the time is up
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
await() {
  local limit=$1
  shift
  local t0
  t0=$(now)
  while [ "$(awk -v a="$t0" -v b="$(now)" -v l="$limit" 'BEGIN { print (b - a < l) }')" = 1 ]; do
    "$@" && return 0
    sleep "${AWAIT_STEP:-0.1}"
  done
  return 1
}

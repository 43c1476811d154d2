# A small step runner for the test scripts, sourced by them.
#
#   run_step NAME COMMAND...         runs one step now, in the foreground
#   add_step NAME "DEPS" COMMAND...  queues a step that starts once every step
#                                    named in DEPS (space-separated) passed
#   run_steps SLOTS                  runs the queue, at most SLOTS at a time
#
# Every step's output goes to build/logs/NAME.log (run_step's to the terminal
# too). When a step ends, its closing lines (test counts, check status) and
# wall time are printed, or on failure the end of its log. run_steps ends with
# one line of every step's time and a line of the tests counted in the logs,
# and returns non-zero if any step failed or could not start.

step_names=()
declare -A step_deps=() step_commands=() step_status=() step_seconds=()
step_order=()

step_now() { date +%s.%N; }
step_elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.0f", b - a }'; }

# The lines that say how a step ended.
step_closing_lines() {
  grep -E "[0-9]+ passed, [0-9]+ failed|tests passed|^Status:|^Done [0-9]+ runs|ERROR SUMMARY|no findings|^fuzzing:" \
    "$1" || true
}

step_report() {
  local name=$1 status=$2 seconds=$3 log=build/logs/$1.log
  step_status[$name]=$status
  step_seconds[$name]=$seconds
  step_order+=("$name")
  if [ "$status" -eq 0 ]; then
    step_closing_lines "$log" | sed "s/^/   $name | /"
    echo "== $name: passed in ${seconds} s"
  else
    echo "== $name: FAILED (exit $status) in ${seconds} s; the end of $log:"
    tail -n 80 "$log" | sed "s/^/   $name | /"
  fi
}

run_step() {
  local name=$1 start status=0
  shift
  mkdir -p build/logs
  echo "== $name"
  start=$(step_now)
  "$@" 2>&1 | tee "build/logs/$name.log" || status=$?
  step_status[$name]=$status
  step_seconds[$name]=$(step_elapsed "$start" "$(step_now)")
  step_order+=("$name")
  echo "== $name: $([ "$status" -eq 0 ] && echo passed || echo "FAILED (exit $status)") in ${step_seconds[$name]} s"
  return "$status"
}

add_step() {
  local name=$1
  step_names+=("$name")
  step_deps[$name]=$2
  shift 2
  step_commands[$name]=$(printf '%q ' "$@")
}

# 0 when every dependency passed, 1 while one is pending, 2 when one failed.
step_ready() {
  local dep
  for dep in ${step_deps[$1]}; do
    [ -n "${step_status[$dep]+set}" ] || return 1
    [ "${step_status[$dep]}" -eq 0 ] || return 2
  done
  return 0
}

run_steps() {
  local slots=$1 name pid finished status readiness started=$(step_now)
  local -A running=() begun=()
  local pending=("${step_names[@]}")
  while [ ${#pending[@]} -gt 0 ] || [ ${#running[@]} -gt 0 ]; do
    local waiting=()
    for name in "${pending[@]}"; do
      readiness=0
      step_ready "$name" || readiness=$?
      if [ "$readiness" -eq 2 ]; then
        echo "== $name: not run, a step it needs failed"
        step_status[$name]=skipped
        step_order+=("$name")
      elif [ "$readiness" -eq 0 ] && [ ${#running[@]} -lt "$slots" ]; then
        echo "== $name: started"
        begun[$name]=$(step_now)
        ( set -euo pipefail; eval "${step_commands[$name]}" ) >"build/logs/$name.log" 2>&1 &
        running[$!]=$name
      else
        waiting+=("$name")
      fi
    done
    pending=("${waiting[@]+"${waiting[@]}"}")
    [ ${#running[@]} -gt 0 ] || continue
    status=0
    wait -n -p finished "${!running[@]}" || status=$?
    name=${running[$finished]}
    unset "running[$finished]"
    step_report "$name" "$status" "$(step_elapsed "${begun[$name]}" "$(step_now)")"
  done

  local line="steps:" failed=() seconds
  for name in "${step_order[@]}"; do
    if [ "${step_status[$name]}" = skipped ]; then
      line+=" $name not run,"; failed+=("$name")
      continue
    fi
    seconds=${step_seconds[$name]}
    line+=" $name ${seconds} s"
    if [ "${step_status[$name]}" -ne 0 ]; then line+=" FAILED"; failed+=("$name"); fi
    line+=","
  done
  echo "${line%,}; wall $(step_elapsed "$started" "$(step_now)") s"
  # Test counts of every runner that reports them, ctest included.
  cat build/logs/*.log | sed -nE \
    -e 's/.*[^0-9]([0-9]+) passed, ([0-9]+) failed.*/\1 \2/p' \
    -e 's/.*tests passed, ([0-9]+) tests failed out of ([0-9]+).*/- \1 \2/p' |
    awk '$1 == "-" { p += $3 - $2; f += $2; next } { p += $1; f += $2 }
         END { printf "tests: %d passed, %d failed\n", p, f }'
  [ ${#failed[@]} -eq 0 ]
}

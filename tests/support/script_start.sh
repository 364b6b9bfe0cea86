# Sourced first by the tests' scripts: how they take their arguments, find a display, make their
# work folder and stop what they started, whichever way they end.
#   take_options SCRIPT OPTION[=VARIABLE]... -- "$@"
#       "--OPTION VALUE" pairs: each sets VARIABLE (by default the option's name with "_" for "-");
#       an argument of no OPTION named, or an OPTION not given, ends the script with status 2
#   take_arguments SCRIPT VARIABLE... [VARIABLE?]... -- "$@"
#       the arguments in order, one per VARIABLE ("" for an optional one not given); any other
#       count ends the script with status 2
#   on_a_display "$@"     without an X display, runs the script again on a virtual one
#   on_own_display "$@"   runs the script again on a virtual display of its own, whatever there is
#   need_display WHAT     ends the script unless there is an X display
#   make_work NAME        $work: a new folder /tmp/updater-NAME-XXXXXX, removed at the end
#   at_end COMMAND        the shell command runs at the end; the last one given runs first
#   stop_at_end VARIABLE...
#       at the end, the process whose pid VARIABLE then holds (if any) is ended and waited for

take_options() {
  local script=$1 named option
  shift
  local -A variable_of=()
  while [ "$1" != -- ]; do
    named=$1
    option=${named%%=*}
    if [ "$named" = "$option" ]; then
      named=${option#--}
      variable_of[$option]=${named//-/_}
    else
      variable_of[$option]=${named#*=}
    fi
    shift
  done
  shift
  while [ $# -gt 0 ]; do
    if [ -z "${variable_of[$1]:-}" ] || [ $# -lt 2 ]; then
      echo "$script: unknown argument $1" >&2
      exit 2
    fi
    printf -v "${variable_of[$1]}" '%s' "$2"
    shift 2
  done
  for option in "${!variable_of[@]}"; do
    if [ -z "${!variable_of[$option]+given}" ]; then
      echo "$script: $option is missing" >&2
      exit 2
    fi
  done
}

take_arguments() {
  local script=$1
  shift
  local names=() required=0
  while [ "$1" != -- ]; do
    names+=("$1")
    [[ $1 == *\? ]] || required=$((required + 1))
    shift
  done
  shift
  if [ $# -lt $required ] || [ $# -gt ${#names[@]} ]; then
    echo "usage: $script ${names[*]^^}" >&2
    exit 2
  fi
  local name
  for name in "${names[@]}"; do
    printf -v "${name%\?}" '%s' "${1:-}"
    [ $# -eq 0 ] || shift
  done
}

# The same screen for every script, so that what a window shows is where the checks look; and no
# reset when the last client leaves, since a window connecting during one is refused.
script_screen="-screen 0 1024x768x24 -noreset"

on_a_display() {
  [ -n "${DISPLAY:-}" ] || exec xvfb-run -a -s "$script_screen" "$0" "$@"
}

on_own_display() {
  if [ "${UPDATER_OWN_DISPLAY_OF:-}" != "$0" ]; then
    export UPDATER_OWN_DISPLAY_OF=$0
    exec xvfb-run -a -s "$script_screen" "$0" "$@"
  fi
}

need_display() {
  : "${DISPLAY:?$1 needs an X display (scripts/test provides one)}"
}

end_steps=()
at_end() { end_steps+=("$1"); }
run_end_steps() {
  local i
  for ((i = ${#end_steps[@]} - 1; i >= 0; i--)); do eval "${end_steps[i]}" || true; done
}
trap run_end_steps EXIT

make_work() {
  work=$(mktemp -d "/tmp/updater-$1-XXXXXX")
  at_end 'rm -rf "$work"'
}

stop_at_end() {
  local variable
  for variable; do
    at_end "[ -z \"\${$variable:-}\" ] || { kill \"\$$variable\" 2>/dev/null; wait \"\$$variable\" 2>/dev/null; }"
  done
}

# Sourced by each of our scripts before it reads its arguments: "--help" or "-h" among them (before
# any "--") prints the script's opening comment, its usage, and ends the script.
#   help_if_asked "$@"
help_if_asked() {
  local argument
  for argument; do
    case $argument in
      --) return 0 ;;
      --help | -h)
        sed -n '2,/^[^#]/{/^#/{s/^# \{0,1\}//;p}}' "$0"
        exit 0
        ;;
    esac
  done
}

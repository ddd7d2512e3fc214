# Sourced by run.sh and speed.sh. Each scenario's processes run in a session
# of their own and are listed in $work/pids, so that a stopped run leaves no
# display or Wine behind. Expects $work; $driver may hold the driver's pid.
driver=
cleanup() {
    [ -n "$driver" ] && kill -KILL "$driver" 2>/dev/null || true
    if [ -f "$work/pids" ]; then
        while read -r pid; do kill -KILL "-$pid" 2>/dev/null || true; done <"$work/pids"
    fi
    for prefix in "$work"/template "$work"/*/prefix; do
        [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k 2>/dev/null || true
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2034,SC2154 # what it sets, the scripts that source it use; what they set, it uses
# Where packaging/dist writes and how what it starts is stopped: the
# staging directory beside the destination, its lock, the exchange that
# puts a new release in place of the old; the background work, each with
# its log.
# packaging/dist writes beside its destination in a directory
# .quadtwirl-dist.XXXXXX that holds the mark below and the release it makes,
# and which it holds locked (flock) until it ends. One with the mark that
# nobody holds is what a killed run left, and goes; one held is another
# run's, at work. One changed in the last minute stays too: its run may
# not have locked it yet. Nothing else is ever removed.
staging_mark=.quadtwirl-dist-staging
make_staging() { # parent directory: a new staging directory there, marked
    local dir
    dir=$(mktemp -d "$1/.quadtwirl-dist.XXXXXX") &&
        echo "packaging/dist's staging directory: removed when no run holds it" >"$dir/$staging_mark" &&
        echo "$dir"
}
lock_staging() { # directory: holds it locked for as long as this shell runs
    local fd
    exec {fd}<"$1" && flock -n "$fd"
}
remove_abandoned_staging() { # parent directory
    local dir
    while IFS= read -r -d '' dir; do
        [[ -f $dir/$staging_mark && ! -L $dir ]] || continue
        flock -n "$dir" rm -rf "$dir" || true
    done < <(find "$1" -mindepth 1 -maxdepth 1 -type d -name '.quadtwirl-dist.??????' -mmin +1 -print0)
}

# Background work, each with its log: started with start, waited for with
# finish_all; stop_started, from a trap, stops what still runs.
declare -A started=()
start() { # name command...: runs in the background, its output in $logs/NAME.log
    local name=$1
    : "${logs:?the directory of the logs}"
    shift
    "$@" >"$logs/$name.log" 2>&1 &
    started[$name]=$!
}
finish_all() { # waits for everything started, a line for each as it ends; the first that fails shows its log and stops the rest
    local name pid summary status
    declare -A running=()
    for name in "${!started[@]}"; do
        running[${started[$name]}]=$name
    done
    while ((${#running[@]})); do
        status=0
        wait -n -p pid "${!running[@]}" || status=$?
        name=${running[$pid]}
        unset "running[$pid]" "started[$name]"
        if ((status == 0)); then
            summary=$(grep -E "tests passed|suite passed before|building package 'quadtwirl' " "$logs/$name.log" | tail -n 1 || true)
            echo "$name: ${summary:-built}"
        else
            echo "$name: FAILED (status $status)" >&2
            cat "$logs/$name.log" >&2
            stop_started
            return 1
        fi
    done
}
# Background work waited for long after it started, as the check's: bash
# forgets a child's status once the system gives its PID to another child
# of bash's, and `wait` then fails ("not a child of this shell"), which a
# check that forks thousands of processes beside other checks can meet.
# Its status goes to a file instead, as it ends.
start_noting_status() { # status-file command...: runs in the background, its pid in $!
    # The exit after the command keeps bash from running it in the
    # subshell's place, where the trap would not run; what failed is the
    # waiter's to say.
    (
        trap - ERR
        # shellcheck disable=SC2064 # the file, now
        trap "echo \$? >'$1'" EXIT
        "${@:2}"
        exit 0
    ) &
}
noted_status() { # variable pid status-file: once it has ended, its status into the variable (255 where it noted none)
    local -n noted_status_into=$1
    wait "$2" 2>/dev/null || true
    noted_status_into=255
    [[ ! -s $3 ]] || noted_status_into=$(<"$3")
}
descendants() { # pid...: these processes and every one below them
    ps -e -o pid= -o ppid= | awk -v roots="$*" '
        BEGIN { n = split(roots, root, " "); for (i = 1; i <= n; i++) keep[root[i]] = 1 }
        { parent[$1] = $2 }
        END {
            for (grown = 1; grown;) {
                grown = 0
                for (p in parent) if (!(p in keep) && (parent[p] in keep)) { keep[p] = 1; grown = 1 }
            }
            for (p in keep) print p
        }'
}
# Each build and every process below it, in whatever process group (the
# tests put the tool in one of its own), is told to stop and, after 5 s,
# killed.
stop_started() {
    ((${#started[@]})) || return 0
    local pids pid alive i
    pids=$(descendants "${started[@]}")
    # shellcheck disable=SC2086 # one pid a word
    kill -TERM $pids 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
        alive=
        for pid in $pids; do
            if kill -0 "$pid" 2>/dev/null; then
                alive=1
                break
            fi
        done
        [[ -n $alive ]] || break
        sleep 0.1
    done
    # shellcheck disable=SC2086
    kill -KILL $pids 2>/dev/null || true
    for pid in "${started[@]}"; do
        wait "$pid" 2>/dev/null || true
    done
    started=()
}

# The new release takes the old one's place in one step, the exchange of
# two names; the old one, now in the staging directory, goes with it.
exchange() { # new old: new takes old's name in one step, and old new's
    python3 -c '
import ctypes, os, sys
libc = ctypes.CDLL(None, use_errno=True)
AT_FDCWD, RENAME_EXCHANGE = -100, 2
if libc.renameat2(AT_FDCWD, sys.argv[1].encode(), AT_FDCWD, sys.argv[2].encode(), RENAME_EXCHANGE):
    error = ctypes.get_errno()
    sys.exit(f"{sys.argv[1]}, {sys.argv[2]}: {os.strerror(error)}")
' "$1" "$2"
}
is_release() { [[ -d $1 && ! -L $1 && -f $1/SHA256SUMS ]]; } # directory: whether a run wrote a release there

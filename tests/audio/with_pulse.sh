#!/bin/bash
# Runs a command beside a private PulseAudio server whose default sink is a null sink, so that
# what plays can be recorded from its monitor. HOME, XDG_RUNTIME_DIR and the server's socket are
# private to the run.
#   with_pulse.sh CMD...             server running, PULSE_SERVER set, a recorder attached
#   with_pulse.sh --no-server CMD... no server and no sound card; PULSE_SERVER names the socket a
#                                    server would have, and VD_PULSE_START starts one there
#   with_pulse.sh --start DIR        (used through VD_PULSE_START) starts the server for DIR
# The command sees VD_PULSE_SINK, the null sink's name.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
sink=vardello_null

start_server() {
    local dir=$1
    cat > "$dir/server.pa" <<PA
load-module module-null-sink sink_name=$sink rate=48000 channels=2
set-default-sink $sink
load-module module-native-protocol-unix socket=$dir/run/pulse/native auth-anonymous=1
PA
    # As root PulseAudio warns that it should not run as root; in a private HOME that is harmless.
    pulseaudio --daemonize=no --disallow-exit --exit-idle-time=-1 --use-pid-file=no \
        --disable-shm=yes -n -F "$dir/server.pa" --log-target=file:"$dir/pulse.log" \
        >/dev/null 2>&1 &
    echo $! > "$dir/pulse.pid"
    for _ in $(seq 100); do
        if pactl info >/dev/null 2>&1; then
            # A low-latency recorder stays attached: without one the null sink runs in long
            # blocks and a new stream starts up to two seconds late.
            parec -d "$sink.monitor" --latency-msec=5 --raw >/dev/null 2>&1 &
            echo $! > "$dir/parec.pid"
            return 0
        fi
        sleep 0.1
    done
    echo "with_pulse.sh: PulseAudio did not start; its log:" >&2
    cat "$dir/pulse.log" >&2 || true
    return 1
}

if [[ ${1:-} == --start ]]; then
    start_server "$2"
    exit
fi

server=yes
if [[ ${1:-} == --no-server ]]; then
    server=no
    shift
fi

dir=$(mktemp -d /tmp/vardello-pulse.XXXXXX)
stop_all() {
    for name in parec pulse; do
        if [[ -f $dir/$name.pid ]]; then
            kill "$(cat "$dir/$name.pid")" 2>/dev/null || true
        fi
    done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap stop_all EXIT
mkdir -p "$dir/home" "$dir/run/pulse"
chmod 700 "$dir/run"
export HOME=$dir/home XDG_RUNTIME_DIR=$dir/run XDG_CONFIG_HOME=$dir/home/.config
export PULSE_SERVER=unix:$dir/run/pulse/native VD_PULSE_SINK=$sink
# No sound card either: ALSA reads an empty configuration, and no other server is reachable.
: > "$dir/alsa.conf"
export ALSA_CONFIG_PATH=$dir/alsa.conf PIPEWIRE_REMOTE=$dir/run/no-pipewire JACK_NO_START_SERVER=1

if [[ $server == yes ]]; then
    start_server "$dir"
else
    export VD_PULSE_START="$here/with_pulse.sh --start $dir"
fi
set +e
"$@"
rc=$?
set -e
exit $rc

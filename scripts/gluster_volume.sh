#!/usr/bin/env bash
# A GlusterFS test volume with two or more client "hosts" on one machine.
#
#   scripts/gluster_volume.sh up STATE_DIR [--clients N] [--default-cache] [--ping-timeout S]
#   scripts/gluster_volume.sh down STATE_DIR
#   scripts/gluster_volume.sh run STATE_DIR HOST COMMAND [ARG...]
#   scripts/gluster_volume.sh cut STATE_DIR HOST | heal STATE_DIR HOST
#
# up makes STATE_DIR (it must not exist yet) and in it:
#   - a server network namespace with glusterd, in a private mount namespace
#     whose /var/lib/glusterd, /run and /var/log/glusterfs are directories of
#     STATE_DIR, so a glusterd of the machine (if any) and its state are never
#     seen or touched;
#   - a brick directory (STATE_DIR/brick) and a volume on it, with the
#     options docs/MULTIHOST.md explains (every client cache off, strict
#     locks on), or the GlusterFS defaults with --default-cache;
#   - N client network namespaces (default 2), each joined to the server by
#     a veth pair of its own, each with a FUSE mount of the volume at
#     STATE_DIR/host<n> (direct I/O, attribute, entry and negative timeouts
#     0; the FUSE defaults with --default-cache).
# --ping-timeout sets the volume's network.ping-timeout (default 42 s): how
# long the server waits for a silent client before it frees its locks.
# The mounts are made in the caller's mount namespace, so every process of
# the machine sees STATE_DIR/host1, host2 ... ; each is served by its own
# glusterfs client in its own network namespace, with its own page cache:
# two hosts, as far as the files can tell.
#
# Addresses: the server is 10.231.0.1 (on its loopback) and 10.231.<n>.1 on
# the veth to client n, which is 10.231.<n>.2. They exist only inside the
# namespaces this script makes; nothing is added to the machine's own
# network. Names carry this script's PID (og<pid>s, og<pid>c<n>), so
# parallel runs and the leftovers of a crashed one never collide.
#
# STATE_DIR/volume.env records what up made (namespace names, mount points,
# the PIDs it started); down reads it and undoes exactly that: unmounts, stops
# each recorded PID (and nothing found by name), deletes the namespaces (their
# veths go with them) and removes STATE_DIR. down is safe to run again and on
# a half-made volume.
#
# run executes COMMAND in client HOST's network namespace (HOST is 1, 2 ...),
# with the working directory unchanged: the "host" a door or a tool runs on.
# cut/heal take client HOST's link down and up again (a network partition).
#
# Needs root, /dev/fuse, ip, nsenter, unshare, glusterd and glusterfs.
set -euo pipefail

die() {
  echo "gluster_volume: $*" >&2
  exit 1
}

usage() {
  sed -n '2,7p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

# How long up waits for each daemon step (glusterd answering, the brick
# online, a mount ready), in tenths of a second.
readonly kWaitTenths=300

wait_for() {  # wait_for DESCRIPTION COMMAND...: until COMMAND succeeds
  local what=$1
  shift
  local i
  for ((i = 0; i < kWaitTenths; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    sleep 0.1
  done
  # What the daemons said, for the reason.
  tail -n 5 "$STATE"/log/*.log "$STATE"/log/bricks/*.log >&2 2>/dev/null || true
  die "timed out waiting for $what"
}

record() {  # record NAME VALUE: appended to volume.env as it happens
  printf '%s=%s\n' "$1" "$2" >>"$STATE/volume.env"
}

server() {  # server COMMAND...: in the server's network and mount namespaces
  nsenter --target "$HOLDER_PID" --mount --net -- "$@"
}

cmd_up() {
  local clients=2 cache=off ping=
  while (($#)); do
    case $1 in
      --ping-timeout)
        ping=${2:?--ping-timeout needs seconds}
        [[ $ping =~ ^[0-9]+$ ]] || die "--ping-timeout takes whole seconds"
        shift 2
        ;;
      --clients)
        clients=${2:?--clients needs a number}
        shift 2
        ;;
      --default-cache)
        cache=default
        shift
        ;;
      *) usage ;;
    esac
  done
  [[ $clients =~ ^[0-9]+$ ]] && ((clients >= 2 && clients <= 200)) ||
    die "--clients takes 2 to 200"
  (($(id -u) == 0)) || die "needs root (network namespaces and FUSE mounts)"
  [[ -c /dev/fuse ]] || die "needs /dev/fuse"
  local tool
  for tool in ip nsenter unshare glusterd glusterfs gluster; do
    command -v "$tool" >/dev/null || die "needs $tool (scripts/setup.sh installs it)"
  done
  [[ ! -e $STATE ]] || die "$STATE already exists"
  mkdir -p "$STATE"
  STATE=$(cd "$STATE" && pwd)
  mkdir -p "$STATE"/{lib,run,log,brick}
  : >"$STATE/volume.env"
  # From here on a failure undoes what was made so far.
  trap 'echo "gluster_volume: set-up failed; removing it" >&2; cmd_down >/dev/null 2>&1 || true' ERR

  local id=$$
  local srv="og${id}s" volume="og${id}"
  record STATE "$STATE"
  record VOLUME "$volume"
  record CLIENTS "$clients"
  record CACHE "$cache"
  record SERVER_NS "$srv"
  ip netns add "$srv"
  ip -n "$srv" link set lo up
  ip -n "$srv" addr add 10.231.0.1/32 dev lo

  local n
  for ((n = 1; n <= clients; n++)); do
    local ns="og${id}c${n}" a="og${id}a${n}" b="og${id}b${n}"
    record "CLIENT_NS_$n" "$ns"
    record "CLIENT_LINK_$n" "$b"
    ip netns add "$ns"
    ip -n "$ns" link set lo up
    ip link add "$a" netns "$srv" type veth peer name "$b" netns "$ns"
    ip -n "$srv" addr add "10.231.$n.1/24" dev "$a"
    ip -n "$ns" addr add "10.231.$n.2/24" dev "$b"
    ip -n "$srv" link set "$a" up
    ip -n "$ns" link set "$b" up
    ip -n "$ns" route add 10.231.0.1/32 via "10.231.$n.1"
  done

  # The server's holder: a process that keeps the private mount namespace
  # (the bind mounts over glusterd's fixed paths) for the CLI calls below.
  # Its PID is the one recorded; glusterd and the brick run inside it.
  nsenter --net="/run/netns/$srv" -- unshare --mount --propagation private -- \
    bash -c 'mount --bind "$1/lib" /var/lib/glusterd &&
             mount --bind "$1/run" /run &&
             mkdir -p /var/log/glusterfs && mount --bind "$1/log" /var/log/glusterfs &&
             exec sleep infinity' holder "$STATE" </dev/null >/dev/null 2>"$STATE/log/holder.err" &
  HOLDER_PID=$!
  record_pid HOLDER_PID "$HOLDER_PID"
  wait_for "the server's mount namespace" \
    server test -d /var/lib/glusterd -a ! -e /var/lib/glusterd/groups -a -d /run -a ! -e /run/netns

  server glusterd -p /run/glusterd.pid -l /var/log/glusterfs/glusterd.log \
    --xlator-option "management.working-directory=/var/lib/glusterd"
  wait_for "glusterd's PID file" server test -s /run/glusterd.pid
  record_pid GLUSTERD_PID "$(server cat /run/glusterd.pid)"
  wait_for "glusterd to answer" server gluster --mode=script volume list

  # A brick under /tmp is on the root file system; GlusterFS wants "force"
  # for that.
  server gluster --mode=script volume create "$volume" "10.231.0.1:$STATE/brick" force >/dev/null
  if [[ $cache == off ]]; then
    local opt
    for opt in performance.write-behind performance.quick-read performance.open-behind \
      performance.stat-prefetch performance.read-ahead performance.io-cache \
      performance.readdir-ahead; do
      server gluster --mode=script volume set "$volume" "$opt" off >/dev/null
    done
    server gluster --mode=script volume set "$volume" client.strict-locks on >/dev/null
  fi
  if [[ -n $ping ]]; then
    server gluster --mode=script volume set "$volume" network.ping-timeout "$ping" >/dev/null
  fi
  server gluster --mode=script volume start "$volume" >/dev/null
  wait_for "the brick's PID file" bash -c "ls '$STATE'/run/gluster/vols/'$volume'/*.pid"
  local brick_pid
  brick_pid=$(cat "$STATE"/run/gluster/vols/"$volume"/*.pid)
  record_pid BRICK_PID "$brick_pid"
  # (--xml: the plain table wraps a long brick path onto two lines.)
  wait_for "the brick to come online" bash -c \
    "nsenter --target $HOLDER_PID --mount --net -- \
       gluster --mode=script volume status '$volume' --xml | grep -q '<status>1</status>'"

  local mount_opts=()
  if [[ $cache == off ]]; then
    mount_opts=(--direct-io-mode=enable --attribute-timeout=0 --entry-timeout=0
      --negative-timeout=0)
  fi
  for ((n = 1; n <= clients; n++)); do
    local mnt="$STATE/host$n"
    mkdir -p "$mnt"
    record "MOUNT_$n" "$mnt"
    nsenter --net="/run/netns/og${id}c${n}" -- glusterfs \
      --volfile-server=10.231.0.1 --volfile-id="$volume" "${mount_opts[@]}" \
      --log-file="$STATE/log/client$n.log" --pid-file="$STATE/run/client$n.pid" "$mnt"
    wait_for "client $n's PID file" test -s "$STATE/run/client$n.pid"
    record_pid "CLIENT_PID_$n" "$(cat "$STATE/run/client$n.pid")"
    wait_for "the mount on host $n" mountpoint -q "$mnt"
    wait_for "the volume to answer on host $n" stat "$mnt/."
  done
  trap - ERR
  echo "$STATE/volume.env"
}

# Reads volume.env into V_* variables; false when there is none.
load_env() {
  [[ -f $STATE/volume.env ]] || return 1
  local key value
  while IFS='=' read -r key value; do
    [[ $key =~ ^[A-Z0-9_]+$ ]] || continue
    printf -v "V_$key" '%s' "$value"
  done <"$STATE/volume.env"
}

# The start time of process PID (clock ticks after boot, field 22 of
# /proc/PID/stat), empty when there is no such process. Recorded next to
# each PID, so down never signals a process that merely reused the number.
start_time() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }  # past "pid (comm) ", whatever comm holds
  set -- $stat
  echo "${20}"
}

record_pid() {  # record_pid NAME PID
  record "$1" "$2"
  record "$1_START" "$(start_time "$2")"
}

# Whether process PID is still the one recorded as started at START and
# has not ended (a zombie waiting for its reaper has ended).
alive() {
  local pid=$1 start=$2 stat
  [[ $pid =~ ^[0-9]+$ && -n $start ]] || return 1
  [[ $(start_time "$pid") == "$start" ]] || return 1
  stat=$(cat "/proc/$pid/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# stop_pids NAME...: TERM to each recorded process NAME still alive, then
# KILL to those alive after 5 s.
stop_pids() {
  local name pid start i left
  for name in "$@"; do
    pid=V_$name start=V_${name}_START
    alive "${!pid:-}" "${!start:-}" && kill -TERM "${!pid}" 2>/dev/null
  done
  for ((i = 0; i < 50; i++)); do
    left=0
    for name in "$@"; do
      pid=V_$name start=V_${name}_START
      alive "${!pid:-}" "${!start:-}" && left=1
    done
    ((left)) || return 0
    sleep 0.1
  done
  for name in "$@"; do
    pid=V_$name start=V_${name}_START
    alive "${!pid:-}" "${!start:-}" && kill -KILL "${!pid}" 2>/dev/null
  done
  return 0
}

cmd_down() {
  STATE=$(cd "$STATE" 2>/dev/null && pwd) || return 0
  load_env || die "$STATE has no volume.env: not a volume this script made"
  local n var names=()
  for ((n = 1; n <= ${V_CLIENTS:-0}; n++)); do
    var="V_MOUNT_$n"
    local mnt=${!var:-}
    if [[ -n $mnt ]] && mountpoint -q "$mnt"; then
      umount "$mnt" 2>/dev/null || umount -l "$mnt" || true
    fi
    names+=("CLIENT_PID_$n")
  done
  stop_pids "${names[@]}" BRICK_PID GLUSTERD_PID HOLDER_PID
  for ((n = 1; n <= ${V_CLIENTS:-0}; n++)); do
    var="V_CLIENT_NS_$n"
    [[ -n ${!var:-} && -e /run/netns/${!var} ]] && ip netns delete "${!var}"
  done
  [[ -n ${V_SERVER_NS:-} && -e /run/netns/$V_SERVER_NS ]] && ip netns delete "$V_SERVER_NS"
  # Nothing is removed while a mount is still there (a lazy unmount that
  # has not finished): the brick's files would go with it.
  for ((n = 1; n <= ${V_CLIENTS:-0}; n++)); do
    var="V_MOUNT_$n"
    if [[ -n ${!var:-} ]] && mountpoint -q "${!var}"; then
      die "${!var} is still mounted; $STATE left in place"
    fi
  done
  rm -rf "$STATE"
}

client_ns() {  # client_ns HOST: the recorded namespace of client HOST
  load_env || die "$STATE has no volume.env"
  local var="V_CLIENT_NS_$1"
  [[ $1 =~ ^[0-9]+$ && -n ${!var:-} ]] || die "no host $1 in $STATE"
  echo "${!var}"
}

cmd_run() {
  local host=${1:?HOST}
  shift
  (($#)) || usage
  local ns
  ns=$(client_ns "$host")
  exec nsenter --net="/run/netns/$ns" -- "$@"
}

cmd_link() {  # cmd_link HOST up|down
  local ns
  ns=$(client_ns "$1")
  load_env
  local var="V_CLIENT_LINK_$1"
  ip -n "$ns" link set "${!var}" "$2"
  # A link taken down loses its routes; the way to the server comes back
  # with it.
  if [[ $2 == up ]]; then ip -n "$ns" route replace 10.231.0.1/32 via "10.231.$1.1"; fi
}

(($# >= 2)) || usage
command=$1
STATE=$2
shift 2
case $command in
  up) cmd_up "$@" ;;
  down) cmd_down ;;
  run) cmd_run "$@" ;;
  cut) cmd_link "${1:?HOST}" down ;;
  heal) cmd_link "${1:?HOST}" up ;;
  *) usage ;;
esac

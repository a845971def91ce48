#!/bin/sh
# slurm-local.sh start|stop DIR: a one-node Slurm cluster of this machine,
# every file of it in DIR, for trying `kineta sweep --engine slurm` and for
# the tests. Nothing outside DIR is read or written: its own munge key and
# socket, the controller's state, the node's spool, the logs, and free ports
# of the loopback address, so it runs beside a real Slurm or another copy of
# itself.
#
#   scripts/slurm-local.sh start DIR   starts munged, slurmctld and slurmd and
#                                      waits until the node takes jobs; prints
#                                      the line to export SLURM_CONF
#   scripts/slurm-local.sh stop DIR    stops the three daemons it started there
#
# The daemons run as the user who starts them (root in CI); the node offers
# the CPUs this process may use, no more, since a node that claims more CPUs
# than the machine has is never taken into service.
set -eu

usage() {
  echo "usage: slurm-local.sh start|stop DIR" >&2
  exit 2
}

[ $# -eq 2 ] || usage
action=$1
case $action in
  start) mkdir -p "$2" ;;
  stop) [ -d "$2" ] || exit 0 ;;
  *) usage ;;
esac
dir=$(cd "$2" && pwd)

# A unix socket's path holds at most 107 bytes; slurmd makes one per job step in
# its spool folder, with the node's name and the job's number after it.
if [ ${#dir} -gt 60 ]; then
  echo "slurm-local.sh: $dir is too long a path for the daemons' sockets (at most 60 bytes)" >&2
  exit 2
fi

pid_of() {
  [ -s "$dir/$1.pid" ] && cat "$dir/$1.pid"
}

# Ends the daemon whose pid file is in DIR, and waits until it has gone.
stop_daemon() {
  pid=$(pid_of "$1") || return 0
  if kill "$pid" 2>/dev/null; then
    n=0
    while kill -0 "$pid" 2>/dev/null && [ $n -lt 100 ]; do
      sleep 0.05
      n=$((n + 1))
    done
    kill -KILL "$pid" 2>/dev/null || true
  fi
  rm -f "$dir/$1.pid"
}

if [ "$action" = stop ]; then
  # The node first, so the controller does not wait for it.
  stop_daemon slurmd
  stop_daemon slurmctld
  stop_daemon munged
  exit 0
fi

for tool in munged mungekey slurmctld slurmd sinfo python3; do
  command -v "$tool" >/dev/null 2>&1 || {
    echo "slurm-local.sh: $tool is missing (scripts/setup-deps.sh test installs slurm-wlm and munge)" >&2
    exit 3
  }
done
if [ -n "$(pid_of slurmctld || true)" ] && kill -0 "$(pid_of slurmctld)" 2>/dev/null; then
  echo "slurm-local.sh: a Slurm of $dir is running already (slurm-local.sh stop $dir)" >&2
  exit 1
fi

# Two ports nobody listens on now; the kernel picks them.
ports=$(python3 -c '
import socket
held = []
for _ in range(2):
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    held.append(s)
print(" ".join(str(s.getsockname()[1]) for s in held))')
controller_port=${ports% *}
node_port=${ports#* }

user=$(id -un)
node=$(hostname -s)
cpus=$(nproc)
mkdir -p "$dir/state" "$dir/spool" "$dir/log" "$dir/munge"
chmod 700 "$dir/munge"

# Its own key, so no other munged's credentials are taken here.
[ -f "$dir/munge/munge.key" ] || mungekey --create --keyfile="$dir/munge/munge.key"
chmod 400 "$dir/munge/munge.key"
munged --force --key-file="$dir/munge/munge.key" --socket="$dir/munge/socket" \
  --pid-file="$dir/munged.pid" --log-file="$dir/log/munged.log" \
  --seed-file="$dir/munge/seed"

# batch_sched_delay=0: without it array tasks start in waves seconds apart.
# No accounting, no cgroups: a process group per task is all a test needs.
cat > "$dir/slurm.conf" <<EOF
ClusterName=kineta-local
SlurmctldHost=$node(127.0.0.1)
SlurmUser=$user
SlurmdUser=$user
SlurmctldPort=$controller_port
SlurmdPort=$node_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$dir/munge/socket
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
ProctrackType=proctrack/pgid
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SchedulerType=sched/backfill
SchedulerParameters=batch_sched_delay=0
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
MaxArraySize=100001
MaxJobCount=200000
MinJobAge=300
InactiveLimit=0
KillWait=5
NodeName=$node NodeAddr=127.0.0.1 CPUs=$cpus State=UNKNOWN
PartitionName=local Nodes=$node Default=YES MaxTime=INFINITE State=UP OverSubscribe=NO
EOF

export SLURM_CONF="$dir/slurm.conf"
# -c: a fresh controller, whatever an earlier run left in the state folder.
slurmctld -c -f "$SLURM_CONF"
slurmd -f "$SLURM_CONF"

# Ready when the node is idle: up to 30 s.
n=0
until [ "$(sinfo -h -n "$node" -o %t 2>/dev/null)" = idle ]; do
  n=$((n + 1))
  if [ $n -gt 300 ]; then
    echo "slurm-local.sh: the node did not come up in 30 s; the logs are in $dir/log" >&2
    sinfo -N -l >&2 || true
    tail -n 5 "$dir/log/slurmctld.log" "$dir/log/slurmd.log" >&2 || true
    exit 1
  fi
  sleep 0.1
done
echo "export SLURM_CONF=$SLURM_CONF"

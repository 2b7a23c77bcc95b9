#!/bin/sh
# Runs a road (its arguments: the command) in a network namespace of its own with only loopback
# up: whatever the program asks of the network (outbound-address and service checks included)
# reaches the road's own servers or nothing. Without the right to make one the road is skipped
# (exit 77), not run outside it.
unshare --net true 2>/dev/null || { echo "road: no network namespace can be made here: skipped"; exit 77; }
exec unshare --net /bin/sh -c 'ip link set lo up && exec "$@"' road "$@"

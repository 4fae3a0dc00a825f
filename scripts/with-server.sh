#!/usr/bin/env bash
# Runs a command while the test server listens on 127.0.0.1. The argument PORT stands for the server's port.
#
#   usage: with-server.sh TEST_SERVER COMMAND [ARGUMENT...]
set -euo pipefail

# The server ends with its stdin, and so with this script.
coproc server { exec "$1"; }
shift
read -r -t 60 port <&"${server[0]}"

command=()
for argument in "$@"; do
    [[ $argument == PORT ]] && argument=$port
    command+=("$argument")
done
"${command[@]}"

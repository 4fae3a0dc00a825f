#!/usr/bin/env bash
# Installs the library into a scratch prefix, checks what it exports, and builds and runs the C++ example against it,
# once through the CMake package and once through pkg-config.
#
#   usage: check-installed-copy.sh BUILD_FOLDER WITH_SERVER_COMMAND...
set -euo pipefail

tests=$(cd "$(dirname "$0")" && pwd)
examples=$tests/../examples
build=$1
shift
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

cmake --install "$build" --prefix "$scratch/prefix"
libdir=$(dirname "$(find "$scratch/prefix" -name libStreamClient.so.1)")
test -f "$libdir/ClientWrapperCLI.dll"

symbols=$(nm --dynamic --defined-only --demangle --just-symbols "$libdir/libStreamClient.so")
public='StreamClient_|Core::StreamClient::|etw::(EtwProvider|ProviderGuidFromName|LogMsg)|ZoziruZodiveZUD::'
if grep -vE "^((vtable|typeinfo|typeinfo name) for )?($public)" <<<"$symbols"; then
    echo "These symbols are exported by accident." >&2
    exit 1
fi

cmake -S "$examples" -B package -G Ninja -DCMAKE_PREFIX_PATH="$scratch/prefix"
cmake --build package
"$@" package/Player 127.0.0.1 PORT demo 2
test -s snapshot.png -a -s audio.wav

# A failure has to show in the exit code, with its name.
read -ra flags <<<"$(PKG_CONFIG_PATH=$libdir/pkgconfig pkg-config --cflags --libs StreamClient)"
c++ -std=c++20 "$examples/Player.cpp" "${flags[@]}" -Wl,-rpath,"$libdir" -o Player
if "$@" ./Player 127.0.0.1 PORT nowhere 2>errors; then exit 1; fi
grep SetupFailed errors

# Every installed header stands alone, what they declare links, and the log target works.
find "$scratch/prefix" -name '*.h' -exec c++ -std=c++20 "${flags[0]}" -fsyntax-only -x c++ {} +
c++ -std=c++20 "$tests/InstalledHeadersCheck.cpp" "${flags[@]}" -o InstalledHeadersCheck
c++ -std=c++20 "$examples/TraceLog.cpp" "${flags[@]}" -Wl,-rpath,"$libdir" -o TraceLog
./TraceLog
grep 'Info: the example has started' example-*.etl

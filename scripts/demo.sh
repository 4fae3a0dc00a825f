#!/usr/bin/env bash
# Plays the test server's demo stream with the C++ example, and leaves the results in the build folder.
set -euo pipefail

scripts=$(cd "$(dirname "$0")" && pwd)
cd "$scripts/../build"

# The log lies beside APPDATA, in a folder that the library does not make.
export APPDATA=$PWD/AppData/Roaming
logs=AppData/Local/Packages/VORLUNDDEVICESCoLtd.VorlundQuillanceService_p7k2rmd5x0cfe/LocalState/Vorlund/QVRCore/Logs
mkdir -p "$logs"
rm -f snapshot.png audio.wav "$logs/QvrSdkCppLog.txt"

"$scripts/with-server.sh" tests/TestServer examples/Player 127.0.0.1 PORT demo 4

test -s snapshot.png -a -s audio.wav -a -s "$logs/QvrSdkCppLog.txt"
echo "Picture: build/snapshot.png"
echo "Sound:   build/audio.wav"
echo "Log:     build/$logs/QvrSdkCppLog.txt"

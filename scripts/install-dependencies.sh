#!/usr/bin/env bash
# Installs the Debian packages that are missing for a purpose. Each purpose includes the ones before it.
#
#   usage: install-dependencies.sh [build|test|check]
set -euo pipefail

build=(g++ cmake ninja-build pkg-config libavcodec-dev libavutil-dev libswresample-dev libvpx-dev libyuv-dev
    libplog-dev mono-mcs mono-devel)
test=(libgtest-dev libgmock-dev libgdiplus locales ffmpeg libgstrtspserver-1.0-dev gstreamer1.0-tools
    gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-ugly gstreamer1.0-libav)
check=(git clang-19 clang-format-19 clang-tidy-19 libclang-rt-19-dev llvm-19)

case "${1:-test}" in
build) wanted=("${build[@]}") ;;
test) wanted=("${build[@]}" "${test[@]}") ;;
check) wanted=("${build[@]}" "${test[@]}" "${check[@]}") ;;
*) echo "usage: $0 [build|test|check]" >&2 && exit 2 ;;
esac

give_up() {
    echo "$1 Install these packages, or their equivalents, and build with 'cmake --preset':" >&2
    printf '  %s\n' "${missing[@]}" >&2
    exit 1
}

missing=()
for package in "${wanted[@]}"; do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] || missing+=("$package")
done
((${#missing[@]})) || exit 0

command -v apt-get >/dev/null || give_up "This system has no apt-get."
as_root=()
if ((EUID != 0)); then
    command -v sudo >/dev/null || give_up "Installing needs root or sudo."
    as_root=(sudo)
fi

# Debian 12 lacks plog. Debian 13's package holds only headers and depends on nothing, so it is fetched from the
# machine's own mirror, with signatures checked and without touching the machine's sources.
download_plog() {
    local mirror
    mirror=$(apt-get indextargets --format '$(REPO_URI)' 'Origin: Debian' 'Label: Debian' | sed -n 1p)
    [[ -n $mirror ]] || give_up "No Debian mirror is configured to fetch libplog-dev from."
    mkdir -p "$scratch/lists/partial" "$scratch/cache"
    echo "deb [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $mirror trixie main" >"$scratch/trixie.list"
    local options=(-qq -o "Dir::Etc::SourceList=$scratch/trixie.list" -o Dir::Etc::SourceParts=-
        -o "Dir::State::Lists=$scratch/lists" -o "Dir::Cache=$scratch/cache" -o "APT::Sandbox::User=$(id -un)")
    apt-get "${options[@]}" update
    (cd "$scratch" && apt-get "${options[@]}" download libplog-dev)
}

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"

echo "Installing: ${missing[*]}"
# One unreachable third-party source must not stop us; a package that cannot be had fails below.
"${as_root[@]}" apt-get -qq update || true
packages=()
for package in "${missing[@]}"; do
    if [[ $package == libplog-dev ]] && ! apt-cache show libplog-dev >/dev/null 2>&1; then
        download_plog
        packages+=("$scratch"/libplog-dev_*.deb)
    else
        packages+=("$package")
    fi
done
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -qq install -y --no-install-recommends "${packages[@]}"

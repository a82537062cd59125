# shellcheck shell=bash
# Sourced by the other scripts.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cache=$(realpath -m "${TARNEX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tarnex}")
openssl_dir=$cache/openssl
blank_prefix=$cache/blank-prefix

export WINEDEBUG=${WINEDEBUG:--all}
export WINEARCH=win64
# Wine names the Windows account after this, and su or a container may leave it wrong or unset.
USER=$(id -un 2>/dev/null || true)
export USER

say() { printf '==> %s\n' "$*"; }
die() { printf '%s: %s\n' "${0##*/}" "$*" >&2; exit 1; }

# Runs a command and shows its output only when it fails. Wine's background processes inherit the standard streams and
# would hold a pipe open for ever, so the output goes to a file.
quietly() {
    local log status=0
    log=$(mktemp)
    "$@" </dev/null >"$log" 2>&1 || status=$?
    [ "$status" = 0 ] || tail -n 60 "$log" >&2
    rm -f "$log"
    return "$status"
}

# await WHAT COMMAND...: waits up to a minute for the command to succeed.
await() {
    local what=$1 deadline=$((SECONDS + 60))
    shift
    until "$@"; do
        [ $SECONDS -lt $deadline ] || die "gave up waiting for $what"
        sleep 0.1
    done
}

# Prints the folder in which a prefix keeps the product's programs.
product_bin() { printf '%s\n' "$1/drive_c/Program Files/Quelt/WiFi/bin"; }

# Ends the processes of one prefix, and no others.
end_prefix() {
    WINEPREFIX=$1 wineserver -k 2>/dev/null || true
    WINEPREFIX=$1 wineserver -w
    # Debian's Wine gives each prefix a temporary folder for its server's socket, and never removes it.
    local sockets
    sockets=$(cat "$1/wineserver" 2>/dev/null || true)
    [[ ! $sockets =~ ^wine-[[:alnum:]]+$ ]] || rm -rf "${TMPDIR:-/tmp}/$sockets" "$1/wineserver"
}

# start_prefix DIR BUILD: makes DIR a running prefix with the product of that build folder installed.
start_prefix() {
    local dir=$1 build=$2 bin common
    bin=$(product_bin "$dir")
    common="$dir/drive_c/Program Files/Common Files/Quelt/DadavavuCommon"

    # The system files are shared with the blank prefix through hard links: nothing may ever write into one.
    mkdir -p "$dir"
    cp -al "$blank_prefix/drive_c" "$dir/" 2>/dev/null || { rm -rf "$dir/drive_c"; cp -a "$blank_prefix/drive_c" "$dir/"; }
    cp -a "$blank_prefix"/{dosdevices,.update-timestamp} "$blank_prefix"/*.reg "$dir/"

    mkdir -p "$bin" "$common" "$dir/drive_c/sim" "$dir/drive_c/ProgramData/Quelt/Dadavavu/"{WLANProfiles,Settings}
    mkdir -p "$dir/drive_c/users/$USER/AppData/Roaming/Quelt/Dadavavu"
    cp -r "$build/product/." "$bin/"
    mv "$bin/Logmux.dll" "$common/"
    # The service takes Windows' own libraries from the system folder alone, so their stand-ins go there. The file that
    # they replace is shared with the blank prefix, and so it is unlinked rather than written into.
    rm -f "$dir/drive_c/windows/system32/wlanapi.dll"
    mv "$bin/wlanapi.dll" "$dir/drive_c/windows/system32/"
    { echo REGEDIT4; cat "$root"/sim/machine/*.reg; } >"$dir/drive_c/sim/machine.reg"

    export WINEPREFIX=$dir
    quietly wineserver -p
    quietly wine reg import 'C:\sim\machine.reg'
    quietly wine "$bin/simctl.exe" install
}

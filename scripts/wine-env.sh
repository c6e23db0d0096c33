# Sourced by the scripts that run Wine: where the prefixes are and how Wine is set up.
_tessarine_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export TESSARINE_WINE_PREFIXES=${TESSARINE_WINE_PREFIXES:-$_tessarine_repo/build/wine}
export WINEDEBUG=${WINEDEBUG:--all}
# No Mono/Gecko prompts, no desktop entries written into $HOME.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-"mscoree,mshtml=;winemenubuilder.exe=d"}
unset WINEARCH
# The prefixes: 32-bit and 64-bit Windows, each reporting two Windows versions;
# gui is for the tests that show windows (its desktop process belongs to the
# display of the test that started it, so they have it to themselves).
declare -A TESSARINE_PREFIX_ARCH=([p32]=win32 [p64]=win64 [p32w10]=win32 [p64w7]=win64 [gui]=win32)
declare -A TESSARINE_PREFIX_WINVER=([p32]=win7 [p64]=win10 [p32w10]=win10 [p64w7]=win7 [gui]=win7)

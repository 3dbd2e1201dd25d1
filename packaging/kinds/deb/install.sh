# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/system-packages sets
# dpkg's test of the Debian packages of static programs.
install_test_deb() {
    echo "-- Debian, the packages of static programs: dpkg -i, dpkg -i of it over a lower version, dpkg -V, dpkg -P, in empty roots"
    each_over_a_lower_version deb dpkg_installs
}
dpkg_installs() { # package architecture archive lower root
    local deb=$1 arch=$2 root=$5 installed verified
    mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
    touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
    dpkg_here() { dpkg --root="$root" --log=/dev/null "$@"; }
    dpkg_here --add-architecture "$arch"
    dpkg_here -i "$4" >/dev/null
    dpkg_here -i "$deb" >/dev/null
    installed=$(dpkg-query --root="$root" -W -f='${Version} ${Architecture} ${db:Status-Abbrev}' quadtwirl)
    [[ $installed == "$version-$package_release $arch ii " ]] ||
        fault "dpkg -i left quadtwirl $installed, not $version-$package_release $arch, installed"
    verified=$(dpkg_here -V quadtwirl 2>&1) || fault "dpkg -V: $verified"
    [[ -z $verified ]] || fault "dpkg -V: $verified"
    converts "the program of $(basename "$deb")" "${emulator[@]}" "$root/usr/bin/quadtwirl"
    dpkg_here -P quadtwirl >/dev/null
    [[ -z $(left_in "$root") ]] || fault "dpkg -P left $(left_in "$root")"
    echo "$(basename "$deb"): installed over $lower, verified, converts exactly, purged"
}

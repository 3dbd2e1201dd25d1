# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/system-packages sets
# rpm's test of the RPMs, then the README's dnf and zypper lines: rpm,
# dnf and zypper get a root and no repositories (zypper, without a
# terminal, takes its answers as given), and dnf requires a package's
# signature, as localpkg_gpgcheck=1 does.
shim rpm "exec /usr/bin/rpm --root \"\$QUADTWIRL_ROOT\" \"\$@\""
shim dnf "exec /usr/bin/dnf --installroot=\"\$QUADTWIRL_ROOT\" --releasever=40 --setopt=reposdir=/nonexistent --setopt=localpkg_gpgcheck=1 \"\$@\""
shim zypper "exec /usr/bin/zypper --root \"\$QUADTWIRL_ROOT\" --non-interactive \"\$@\""
# Debian's rpm warns at every command that Debian installs with dpkg.
rpm() {
    command rpm "$@" 2> >(grep -v -E '^rpm: (RPM should not be used directly|However assuming you know)' >&2)
}
readme_root_zypper() { mkdir -p "$1/etc/products.d"; } # root
# Debian's zypper removes the package, then fails to read the database
# again (rpmdb2solv, status 8): rpm takes it out instead.
readme_removal_zypper() { rpm --root "$1" -e quadtwirl; } # root
install_test_rpm() {
    echo "-- RPM: rpm -i, rpm -V, rpm -U from a lower version, rpm -e, in empty roots"
    each_over_a_lower_version rpm rpm_installs
    readme_manager_lines dnf "sudo rpm --import" "is not signed"
    readme_manager_lines zypper "sudo rpm --import" "Signature verification failed [6-File is unsigned]"
}
rpm_installs() { # package architecture archive lower root
    local rpm=$1 arch=$2 root=$5 verified
    rpm --root "$root" --initdb
    rpm --root "$root" -i --ignorearch "$4"
    rpm --root "$root" -U --ignorearch "$rpm"
    [[ $(rpm --root "$root" -q quadtwirl) == "quadtwirl-$version-$package_release.$arch" ]] ||
        fault "rpm -U left $(rpm --root "$root" -q quadtwirl), not quadtwirl-$version-$package_release.$arch"
    verified=$(rpm --root "$root" -V quadtwirl 2>&1) || fault "rpm -V: $verified"
    [[ -z $verified ]] || fault "rpm -V: $verified"
    converts "the program of $(basename "$rpm")" "${emulator[@]}" "$root/usr/bin/quadtwirl"
    rpm --root "$root" -e quadtwirl
    [[ -z $(left_in "$root") ]] || fault "rpm -e left $(left_in "$root")"
    echo "$(basename "$rpm"): installed over $lower, verified, converts exactly, removed"
}

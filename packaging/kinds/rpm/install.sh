# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/system-packages sets
# rpm's test of the RPMs, then the README's dnf and zypper lines.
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

# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/system-packages sets
# pacman's test of the Arch packages, then the README's pacman lines:
# pacman gets a root whose keyring is made, as on every Arch system, and
# whose settings require a signature.
printf '[options]\nArchitecture = auto\nSigLevel = Required\nLocalFileSigLevel = Required\n' >"$scratch/pacman.conf"
shim pacman "exec /usr/bin/pacman --root \"\$QUADTWIRL_ROOT\" --dbpath \"\$QUADTWIRL_ROOT/var/lib/pacman\" --gpgdir \"\$QUADTWIRL_ROOT/etc/pacman.d/gnupg\" --config $scratch/pacman.conf \"\$@\""
shim pacman-key "exec /usr/bin/pacman-key --gpgdir \"\$QUADTWIRL_ROOT/etc/pacman.d/gnupg\" --config $scratch/pacman.conf \"\$@\""
readme_root_pacman() { # root
    mkdir -p "$1/var/lib/pacman"
    QUADTWIRL_ROOT=$1 "$shims/pacman-key" --init >/dev/null 2>&1 || fault "pacman-key --init fails"
}
install_test_pacman() {
    echo "-- Arch: pacman -U, pacman -Qkk, pacman -U from a lower version, pacman -R, in empty roots"
    each_over_a_lower_version pacman pacman_installs
    readme_manager_lines pacman "sudo pacman-key" "package missing required signature"
}
pacman_installs() { # package architecture archive lower root
    local package=$1 arch=$2 root=$5 verified
    mkdir -p "$root/var/lib/pacman"
    pacman_here() { pacman --root "$root" --dbpath "$root/var/lib/pacman" --arch "$arch" --noconfirm "$@"; }
    pacman_here -U "$4" >/dev/null
    pacman_here -U "$package" >/dev/null
    [[ $(pacman_here -Q quadtwirl) == "quadtwirl $version-$package_release" ]] ||
        fault "pacman -U left $(pacman_here -Q quadtwirl), not quadtwirl $version-$package_release"
    verified=$(pacman_here -Qkk quadtwirl 2>&1) || fault "pacman -Qkk: $verified"
    [[ $verified == "quadtwirl: "*" total files, 0 altered files" ]] || fault "pacman -Qkk: $verified"
    converts "the program of $(basename "$package")" "${emulator[@]}" "$root/usr/bin/quadtwirl"
    pacman_here -R quadtwirl >/dev/null
    [[ -z $(left_in "$root") ]] || fault "pacman -R left $(left_in "$root")"
    echo "$(basename "$package"): installed over $lower, $verified, converts exactly, removed"
}

# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/system-packages sets
# pacman's test of the Arch packages, then the README's pacman lines.
install_test_pacman() {
    local line archive arch package root verified
    echo "-- Arch: pacman -U, pacman -Qkk, pacman -U from a lower version, pacman -R, in empty roots"
    lines_into packages system_package_architectures pacman
    for line in "${packages[@]}"; do
        read -r archive arch <<<"$line"
        package=$release/$(release_file pacman "$version" "$arch")
        mkdir "$scratch/lower"
        make_pacman_package "$release/$(release_file archive "$version" "$archive")" "$lower" "$arch" "$scratch/lower"
        root=$scratch/pacman-$arch
        mkdir -p "$root/var/lib/pacman"
        pacman_here() { pacman --root "$root" --dbpath "$root/var/lib/pacman" --arch "$arch" --noconfirm "$@"; }
        lines_into emulator archive_emulator "$archive"
        pacman_here -U "$scratch/lower/"*.pkg.tar.zst >/dev/null
        pacman_here -U "$package" >/dev/null
        [[ $(pacman_here -Q quadtwirl) == "quadtwirl $version-$package_release" ]] ||
            fault "pacman -U left $(pacman_here -Q quadtwirl), not quadtwirl $version-$package_release"
        verified=$(pacman_here -Qkk quadtwirl 2>&1) || fault "pacman -Qkk: $verified"
        [[ $verified == "quadtwirl: "*" total files, 0 altered files" ]] || fault "pacman -Qkk: $verified"
        converts "the program of $(basename "$package")" "${emulator[@]}" "$root/usr/bin/quadtwirl"
        pacman_here -R quadtwirl >/dev/null
        [[ -z $(left_in "$root") ]] || fault "pacman -R left $(left_in "$root")"
        echo "$(basename "$package"): installed over $lower, $verified, converts exactly, removed"
        rm -rf "$scratch/lower" "$root"
    done
    readme_manager_lines pacman "sudo pacman-key" "package missing required signature"
}

# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/system-packages sets
# msiexec's test of the Windows installer, under wine, then the README's
# msiexec lines, where msiexec is wine's.
shim msiexec 'exec setarch "$(uname -m)" -R wine msiexec "$@"'
environment='HKLM\System\CurrentControlSet\Control\Session Manager\Environment'
system_path() { # the system's PATH as the registry holds it: its type, then its value
    wine reg query "$environment" /v PATH | tr -d '\r' | sed -n 's/^ *PATH *\(REG_[A-Z_]*\) *\(.*\)$/\1 \2/p'
}
# wine starts the new processes of a prefix with the environment its
# server read at its start.
wine_again() { wineserver -k 2>/dev/null || true; wineserver -w; }
found_by_path() { # label: a new cmd finds quadtwirl by the PATH, and it converts exactly
    wine_again
    cp "$scratch/sample" "$WINEPREFIX/drive_c/sample"
    (cd "$WINEPREFIX/drive_c" && timeout 120 wine cmd /c 'quadtwirl C:\sample C:\out') ||
        fault "cmd /c quadtwirl, found by the PATH after $1, fails"
    cmp -s "$scratch/expected" "$WINEPREFIX/drive_c/out" || fault "quadtwirl, installed by $1, does not convert exactly"
}
install_test_msi() {
    local lines before
    echo "-- Windows: msiexec under wine, over a lower version, and the PATH around it"
    each_over_a_lower_version msi msiexec_installs
    lines_into lines readme_lines msiexec
    [[ ${#lines[@]} -eq 2 && ${lines[0]} == "msiexec /i "* && ${lines[1]} == "msiexec /x "* ]] ||
        fault "the README's msiexec lines are not an install and a removal: ${lines[*]}"
    wineboot -i >/dev/null 2>&1
    before=$(system_path)
    typed "" "${lines[0]}"
    [[ $(system_path) == *'C:\Program Files\quadtwirl\;'* ]] || fault "\"${lines[0]}\" puts no folder on the PATH"
    found_by_path "\"${lines[0]}\""
    typed "" "${lines[1]}"
    [[ $(system_path) == "$before" && ! -e "$WINEPREFIX/drive_c/Program Files/quadtwirl" ]] ||
        fault "\"${lines[1]}\" leaves the program or its PATH entry"
    printf '%s\n' "${lines[@]}"
}
# In wine's prefix, which it removes after: the root is where the zip is
# unpacked, whose program the installed one must be.
msiexec_installs() { # package architecture archive lower root
    local msi=$1 archive=$3 zip=$5 before installed shown file
    (cd "$zip" && unzip -q "$release/$(release_file archive "$version" "$archive")")
    wineboot -i >/dev/null 2>&1
    before=$(system_path)
    [[ $before == REG_EXPAND_SZ* ]] || fault "wine's PATH is not REG_EXPAND_SZ to begin with: $before"
    (cd "$(dirname "$4")" && wine msiexec /i "$(basename "$4")" /qn) || fault "msiexec /i of $lower failed"
    (cd "$release" && wine msiexec /i "$(basename "$msi")" /qn) || fault "msiexec /i failed"
    installed=$(system_path)
    [[ $installed == "REG_EXPAND_SZ C:\\Program Files\\quadtwirl\\;${before#REG_EXPAND_SZ }" ]] ||
        fault "after the upgrade, the PATH is \"$installed\", not the folder once before \"$before\""
    shown=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s | tr -d '\r')
    [[ $(grep -c -x '    DisplayName    REG_SZ    quadtwirl' <<<"$shown") -eq 1 ]] &&
        grep -q -x "    DisplayVersion    REG_SZ    $version" <<<"$shown" &&
        grep -q -x '    Publisher    REG_SZ    quadtwirl developers' <<<"$shown" ||
        fault "Apps & features does not show quadtwirl $version once, by quadtwirl developers"
    grep -q -x -F "    InstallLocation    REG_SZ    C:\\Program Files\\quadtwirl\\" <<<"$shown" ||
        fault "Apps & features does not show where quadtwirl is installed: $(grep InstallLocation <<<"$shown" || true)"
    for file in LICENSE.txt THIRD-PARTY-NOTICES.txt; do
        [[ -f "$WINEPREFIX/drive_c/Program Files/quadtwirl/$file" ]] || fault "the installer put no $file"
    done
    cmp -s "$WINEPREFIX/drive_c/Program Files/quadtwirl/quadtwirl.exe" \
        "$zip/$(archive_directory "$archive" "$version")/quadtwirl.exe" || fault "the installed quadtwirl.exe is not the zip's"
    found_by_path "msiexec /i"
    (cd "$release" && wine msiexec /x "$(basename "$msi")" /qn) || fault "msiexec /x failed"
    [[ $(system_path) == "$before" ]] || fault "after msiexec /x, the PATH is \"$(system_path)\", not \"$before\""
    [[ ! -e "$WINEPREFIX/drive_c/Program Files/quadtwirl" ]] || fault "msiexec /x left C:\\Program Files\\quadtwirl"
    echo "$(basename "$msi"): installed over $lower, the PATH's folder once ($installed), found by cmd and converting" \
        "exactly, removed with the PATH as before ($before)"
    wine_again
    rm -rf "$WINEPREFIX"
}

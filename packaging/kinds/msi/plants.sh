# SPDX-License-Identifier: ISC
# shellcheck shell=bash disable=SC2154 # what .ci/plant-faults sets
# The faults .ci/plant-faults plants in the Windows installer, each by a
# function run where its row says, and the rows of plants_msi.
msi_with_a_run_key() { # the program started at every log-on
    msibuild "$(file_of msi x86_64)" -q "INSERT INTO \`Registry\` (\`Registry\`, \`Root\`, \`Key\`, \`Name\`, \`Value\`, \`Component_\`)
        VALUES ('Run', 2, 'Software\\Microsoft\\Windows\\CurrentVersion\\Run', 'quadtwirl', '[INSTALLDIR]quadtwirl.exe', 'Program')"
}
msi_hidden_from_apps() { msibuild "$(file_of msi x86_64)" -q "INSERT INTO \`Property\` (\`Property\`, \`Value\`) VALUES ('ARPSYSTEMCOMPONENT', '1')"; }
# Its PATH entry then never written.
msi_without_writing_the_environment() {
    msibuild "$(file_of msi x86_64)" -q "DELETE FROM \`InstallExecuteSequence\` WHERE \`Action\` = 'WriteEnvironmentStrings'"
}
msi_with_a_size_that_disagrees() { msibuild "$(file_of msi x86_64)" -q "UPDATE \`File\` SET \`FileSize\` = 1 WHERE \`File\` = 'LICENSE'"; }
msi_with_an_extra_stream() { printf planted >"$scratch/stream" && msibuild "$(file_of msi x86_64)" -a planted "$scratch/stream"; }
msi_with_another_exe() { # the installer made of the zip's files, with another quadtwirl.exe among them
    local name zip
    name=$(archive_directory x86_64-windows "$version")
    zip=$(file_of archive x86_64-windows)
    mkdir "$scratch/files" "$scratch/msi"
    (cd "$scratch/files" && unzip -q "$release/$zip")
    printf 'planted' >>"$scratch/files/$name/quadtwirl.exe"
    pack_archive "$scratch/files" "$name" "$scratch/msi/$zip"
    make_msi "$scratch/msi/$zip" "$version" x86_64 "$scratch/msi"
    mv "$scratch/msi/$(file_of msi x86_64)" .
}
msi_without_its_path_entry() { msibuild "$(file_of msi x86_64)" -q 'DELETE FROM `Environment`'; }
msi_unsigned() { cp "$release/$(file_of msi x86_64)" .; }
msi_with_a_nested_signature() { signature_nested_of_another "$(file_of msi x86_64)"; }
# A JAR after the compound file's last sector (CVE-2020-1464): the
# signature still verifies.
msi_with_data_after_its_end() { printf 'PK\3\4planted' >>"$(file_of msi x86_64)"; }
# Bytes in the slack of a stream's last sector, which no stream, table or
# digest reaches: the signature still verifies, and msiinfo reads the same.
msi_with_bytes_in_a_sector_slack() {
    /usr/bin/python3 - "$(file_of msi x86_64)" <<'EOF'
import sys
import olefile

with olefile.OleFileIO(sys.argv[1]) as ole:
    stream = next(entry for entry in ole.direntries if entry is not None and entry.entry_type == olefile.STGTY_STREAM
                  and entry.size >= ole.minisectorcutoff and entry.size % ole.sectorsize)
    sector = stream.isectStart
    while ole.fat[sector] != olefile.ENDOFCHAIN:
        sector = ole.fat[sector]
    at = (sector + 1) * ole.sectorsize + stream.size % ole.sectorsize
with open(sys.argv[1], "r+b") as package:
    package.seek(at)
    package.write(b"planted")
EOF
}

plants_msi() {
    faults+=(
    "msi_with_another_exe|release|msi-packages|$(file_of msi x86_64): its quadtwirl.exe is not that of $(file_of archive x86_64-windows)"
    "msi_with_a_run_key|release|msi-packages|$(file_of msi x86_64): its database has \"Registry: Run"
    "msi_hidden_from_apps|release|msi-packages|$(file_of msi x86_64): its database has \"Property: ARPSYSTEMCOMPONENT"
    "msi_without_writing_the_environment|release|msi-packages|$(file_of msi x86_64): its database lacks \"InstallExecuteSequence: WriteEnvironmentStrings"
    "msi_with_a_size_that_disagrees|release|msi-packages|$(file_of msi x86_64): its database says \"File: LICENSE"
    "msi_with_an_extra_stream|release|msi-remade|$(file_of msi x86_64): is not this commit's build of $(file_of archive x86_64-windows): its streams are SummaryInformation planted quadtwirl.cab"
    "msi_without_its_path_entry|release|msi-packages|$(file_of msi x86_64): does not put its folder first on the system PATH"
    "msi_unsigned|signed|authenticode|$(file_of msi x86_64): its Authenticode signature does not hold against the CAs given: MSI file has no signature"
    "msi_with_a_nested_signature|signed|authenticode|$(file_of msi x86_64): holds a second signature, nested in its signature's unauthenticated attributes"
    "msi_with_data_after_its_end|signed|authenticode|$(file_of msi x86_64): holds 11 bytes after the last sector its compound file uses"
    "msi_with_bytes_in_a_sector_slack|signed|msi-remade|$(file_of msi x86_64): is not this commit's build of $(file_of archive x86_64-windows): it is not this commit's build with its signature attached"
    )
}

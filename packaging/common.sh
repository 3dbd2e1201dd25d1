# SPDX-License-Identifier: ISC
# shellcheck shell=bash
# Sourced by packaging/dist, the gate (.ci/run) and its scripts
# (.ci/check-targets, .ci/plant-faults, .ci/system-packages,
# .ci/repositories, .ci/readme-steps): the libraries, one a concern, and
# the module of every kind of release file. Needs jq.
#
# Each kind of packaging/release.json has its module under
# packaging/kinds: KIND.sh, or the folder KIND/ whose kind.sh is sourced
# here (its planted faults in plants.sh, its install test in install.sh and
# its repository's in repository.sh, sourced by the gate's scripts that run
# them). docs/building.md states what a module defines.
# shellcheck source=packaging/lib/description.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/description.sh"
# shellcheck source=packaging/lib/jobs.sh
source "$packaging_dir/lib/jobs.sh"
# shellcheck source=packaging/lib/signing.sh
source "$packaging_dir/lib/signing.sh"
# shellcheck source=packaging/lib/making.sh
source "$packaging_dir/lib/making.sh"
# shellcheck source=packaging/lib/repositories.sh
source "$packaging_dir/lib/repositories.sh"

kind_module() { # kind: the module's file, or its folder's kind.sh
    if [[ -d $packaging_dir/kinds/$1 ]]; then
        echo "packaging/kinds/$1/kind.sh"
    else
        echo "packaging/kinds/$1.sh"
    fi
}
module_name() { # kind: the module's file, or its folder
    local module
    module=$(kind_module "$1")
    if [[ $module == */kind.sh ]]; then echo "${module%kind.sh}"; else echo "$module"; fi
}
# A part of the check is its kind's; one of the release as a whole that
# judges kinds is the first of those kinds'; the release-wide rest are
# packaging/kinds/release.sh's.
part_kind() { # part of the check: the kind whose module owns it
    local kind judges
    kind=$(release_query ".checks[] | select(.name == \"$1\") | .kind") &&
        judges=$(release_query ".checks[] | select(.name == \"$1\") | .judges // [] | .[0] // empty") || return
    [[ $kind != release ]] || kind=${judges:-release}
    echo "$kind"
}
part_module() { # part of the check: the file of its module that defines it
    kind_module "$(part_kind "$1")"
}
kind_extras() { # part (plants, install or repository): the files of that part of every module, one a line
    local kind module
    for kind in "${release_kind_list[@]}" release; do
        module=$project_top/$(kind_module "$kind")
        if [[ $module == */kind.sh ]]; then
            [[ ! -f ${module%/kind.sh}/$1.sh ]] || echo "${module%/kind.sh}/$1.sh"
        fi
    done
}

# A kind without its module has none of its functions, which is said
# where they are called, and by .ci/check-targets.
for kind in "${release_kind_list[@]}" release; do
    # shellcheck source=/dev/null # each kind's, named by the description
    [[ ! -f $project_top/$(kind_module "$kind") ]] || source "$project_top/$(kind_module "$kind")"
done
unset kind

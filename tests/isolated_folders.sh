# SPDX-License-Identifier: MIT
# Run through tests/isolated: HOME and every XDG base folder are set, each a folder of its
# own, made for this run alone (empty, private), all beside each other in one fresh folder.
set -eu
top=$(dirname "$HOME")
case "$(basename "$top")" in quarnel-test.*) ;; *) echo "HOME is not a fresh test folder: $HOME"; exit 1;; esac
for var in HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR; do
    eval "dir=\${$var:-}"
    [ -n "$dir" ] || { echo "$var is not set"; exit 1; }
    [ "$(dirname "$dir")" = "$top" ] || { echo "$var=$dir is not beside HOME"; exit 1; }
    [ -d "$dir" ] && [ -z "$(ls -A "$dir")" ] || { echo "$var=$dir is not an empty folder"; exit 1; }
    [ "$(stat -c %a "$dir")" = 700 ] || { echo "$var=$dir is not private"; exit 1; }
done
echo "every folder of the user's is the test's own"

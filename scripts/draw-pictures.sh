#!/usr/bin/env bash
# Draws the dialog pictures of the README (docs/images/) with `pendrel show --png` from a build,
# off the screen, in a sandbox: a registry and folders of its own, an example catalogue and a
# Tovrin provider, so the pictures do not depend on the machine that draws them.
# Usage: scripts/draw-pictures.sh [BUILD_DIR] (default build-sanitize); PICTURES=DIR draws them
# elsewhere. Look at each picture before committing it.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-sanitize}
tool=$build/tools/pendrel
images=${PICTURES:-docs/images}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export PENDREL_REGISTRY_DIR=$work/registry PENDREL_FOLDER_ROOT=/tmp/example-root PENDREL_FOLDER_EXE=/opt/Suite
# The user's folders as on any machine: below a home that does not exist, moved under the root.
export HOME=/home/example XDG_RUNTIME_DIR=$work/runtime
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME XDG_DOCUMENTS_DIR
export QT_QPA_PLATFORM=offscreen
unset DISPLAY WAYLAND_DISPLAY QT_SCALE_FACTOR
# A sanitizer build reports what Qt keeps until the process ends; the pictures do not care.
export ASAN_OPTIONS=detect_leaks=0
mkdir -p "$PENDREL_REGISTRY_DIR" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

"$tool" regsvr --user "$build/module/libPendrel02.so" >/dev/null
"$tool" regsvr --user "$build/module/libPendrelDesktop.so" >/dev/null
"$tool" reg add 'HKCU\Software\Nelvoran\Corvel Tovrin Manual\Provider' -v Corvel \
  -d 'Corvel Tovrin Manual (online),"http://tovrin.example.org/manual?CODE={1}&COMMAND={2}&DATA={5}"' -f >/dev/null

catalogue=$work/Example.ResourceLink
cat >"$catalogue" <<'XML'
<ResourceLinks><section id="*">
  <section id="calc" title="Calculation tools" icon="folder">
    <item id="units" title="Unit calculator" type="exec" data="units" icon="calc"/>
    <item id="sheet" title="Property spreadsheet" type="exec" data="properties.ods" icon="sheet"/>
    <item id="column" title="Column design assistant" type="assist" data="column"/>
  </section>
  <section id="docs" title="Documents" icon="books">
    <item id="manual" title="User manual" type="exec" data="manual.pdf" icon="book"/>
    <item id="notes" title="Release notes" type="exec" data="notes.txt" icon="note"/>
  </section>
  <section id="web" title="On the web" icon="folder">
    <item id="site" title="Support web site" type="exec:url" data="http://example.org/support"/>
    <item id="mail" title="Mail the support team" type="mailto" data="support@example.org" icon="mail"/>
    <item id="pumps" title="Tovrin Manual: pumps" type="tv" data="topic,pumps"/>
  </section>
</section></ResourceLinks>
XML

"$tool" show tovrin-options --png "$images/tovrin-options.png"
"$tool" show about --png "$images/about.png"
"$tool" show findfile-test --png "$images/findfile-test.png"
"$tool" show splash --png "$images/splash.png"
"$tool" show link-select "$catalogue" --png "$images/link-select-tree.png"
"$tool" show link-select "$catalogue" --filter calc --png "$images/link-select-ranked.png"
"$tool" show link-icons --size 16 --png "$images/link-icons.png"

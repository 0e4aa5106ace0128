#!/usr/bin/env bash
# Checks the include rules of src/ against the layer order below:
#   - a file includes headers of its own folder and of lower layers only
#     (a layer never includes a higher one or a sibling of the same rank);
#   - outside src/platform only C++ standard headers come in angle
#     brackets (POSIX and other system headers belong to the platform layer);
#   - each owlgate_subsystem's DEPS in CMakeLists.txt name exactly the
#     folders its files include;
#   - every .cpp outside src/tools and src/app has a header of the same
#     name beside it (a function is found from its header's name).
# Usage: check_layers.sh [ROOT] (default: this script's repository). Prints
# one line per broken rule and exits 1 when there is one.
set -euo pipefail
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$root"

# Layer ranks: a folder may include folders of a strictly lower rank.
declare -A rank=(
  [common]=0
  [platform]=1
  [terminal]=2 [sharedfile]=2 [packet]=2
  [bbsdata]=3
  [msgbase]=4
  [door]=5 [external]=5
  [download]=6 [upload]=6
  [session]=7
  [app]=8 [tools/bbs]=8 [tools/config]=8 [launcher]=8
)

std_headers=" algorithm any array atomic barrier bit bitset cassert cctype cerrno
  cfenv cfloat charconv chrono cinttypes climits clocale cmath codecvt compare
  complex concepts condition_variable coroutine csetjmp csignal cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception
  execution filesystem format forward_list fstream functional future
  initializer_list iomanip ios iosfwd iostream istream iterator latch limits list
  locale map memory memory_resource mutex new numbers numeric optional ostream
  queue random ranges ratio regex scoped_allocator semaphore set shared_mutex
  source_location span sstream stack stdexcept stop_token streambuf string
  string_view syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version "
std_headers=$(echo $std_headers)  # one blank between names
std_headers=" $std_headers "

failures=0
fail() {
  echo "check_layers: $*"
  failures=$((failures + 1))
}

declare -A includes  # folder -> " target target ... "
while IFS= read -r -d '' file; do
  rel=${file#src/}
  folder=${rel%/*}
  [ -n "${rank[$folder]+x}" ] ||
    fail "$file: folder src/$folder is not in the layer table of scripts/check_layers.sh"
done < <(find src -type f \( -name '*.cpp' -o -name '*.h' \) -print0)

# A header of the same name for every source file of the layers below the
# programs.
while IFS= read -r -d '' file; do
  [ -f "${file%.cpp}.h" ] || fail "$file: no header ${file%.cpp}.h of the same name"
done < <(find src -type f -name '*.cpp' -not -path 'src/tools/*' -not -path 'src/app/*' -not -path 'src/launcher/main.cpp' -print0 | sort -z)

# One grep for every include line: "src/<folder>/<file>:<line>:<text>".
while IFS= read -r hit; do
  file=${hit%%:*}
  rest=${hit#*:}
  line_no=${rest%%:*}
  line=${rest#*:}
  rel=${file#src/}
  folder=${rel%/*}
  [ -n "${rank[$folder]+x}" ] || continue
  [[ $line =~ ^[[:space:]]*#[[:space:]]*include[[:space:]]*([\"\<])([^\"\>]+)[\"\>] ]] || continue
  kind=${BASH_REMATCH[1]}
  header=${BASH_REMATCH[2]}
  if [ "$kind" = "<" ]; then
    if [ "$folder" != platform ] && [[ $std_headers != *" $header "* ]]; then
      fail "$file:$line_no: <$header> is not a C++ standard header; system headers belong in src/platform"
    fi
    continue
  fi
  [[ $header == */* ]] || continue  # a header of the same folder
  target=${header%/*}
  [ "$target" = "$folder" ] && continue
  if [ -z "${rank[$target]+x}" ]; then
    fail "$file:$line_no: \"$header\" is in no known layer"
  elif ((rank[$target] >= rank[$folder])); then
    fail "$file:$line_no: $folder may not include $target (\"$header\"): only lower layers"
  fi
  [[ ${includes[$folder]:-} == *" $target "* ]] || includes[$folder]="${includes[$folder]:- }$target "
done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include' src --include='*.cpp' --include='*.h' | sort)

# owlgate_subsystem(<name> <dir> [DEPS lib...]) calls, one per line.
calls=$(sed -e 's/#.*//' CMakeLists.txt | tr '\n' ' ' |
  grep -oE 'owlgate_subsystem\([^)]*\)' | grep -v '^owlgate_subsystem(name ' |
  sed -E 's/owlgate_subsystem\(|\)//g' || true)
declare -A lib_dir
while read -r name dir _; do
  [ -n "$name" ] && lib_dir[owlgate_$name]=$dir
done <<<"$calls"
while read -r name dir deps_kw deps; do
  [ -n "$name" ] || continue
  declared=""
  for lib in ${deps:-}; do
    if [ -z "${lib_dir[$lib]+x}" ]; then
      fail "CMakeLists.txt: owlgate_$name names $lib, which is no subsystem"
    else
      declared+="${lib_dir[$lib]}"$'\n'
    fi
  done
  want=$(echo ${includes[$dir]:-} | tr ' ' '\n' | sed '/^$/d' | sort)
  have=$(printf '%s' "$declared" | sed '/^$/d' | sort)
  if [ "$want" != "$have" ]; then
    fail "CMakeLists.txt: owlgate_$name DEPS name [$(echo $have)] but src/$dir includes [$(echo $want)]"
  fi
done <<<"$calls"

if ((failures)); then
  echo "check_layers: $failures broken include rule(s)"
  exit 1
fi
echo "check_layers: includes follow the layers"

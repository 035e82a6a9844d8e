# Sourced by the project's scripts: compiler cache settings shared by every build folder.
export CCACHE_SLOPPINESS=time_macros
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE:-$0}")/../.." && pwd)}"
export CCACHE_NOHASHDIR=true
export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-10G}"

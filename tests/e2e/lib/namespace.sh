#!/usr/bin/env bash
# Runs a command in the end-to-end world: private mount, network and pid namespaces, a private
# /tmp, the test hosts on loopback, a test CA trusted by the system bundle, and an empty
# passwd home. Everything the world writes lives in its /tmp and goes with it.
#
#   namespace.sh [--keep DIR]... [--host-display] -- COMMAND...
#
# --keep makes DIR (an absolute folder of the machine, such as an artifacts folder) reachable
# inside even when it lies under /tmp. --host-display keeps the person's local X display
# ($DISPLAY, ":N") reachable: its socket folder, and a copy of its cookie that goes with
# the namespace. The command sees OVRIN_E2E_ROOT (its folder), OVRIN_E2E_CA, OVRIN_E2E_CERT,
# OVRIN_E2E_KEY (PEM files) and OVRIN_E2E_SYSTEM_PATH (the machine's programs without the
# faked ones, see below) in its environment.
set -euo pipefail

if [ "${OVRIN_E2E_IN_NAMESPACE:-}" != 1 ]; then
  flags=(--mount --net --pid --fork --mount-proc --kill-child --propagation private)
  # Without root, a user namespace gives the same powers inside it.
  [ "$(id -u)" -eq 0 ] || flags=(--user --map-root-user "${flags[@]}")
  OVRIN_E2E_IN_NAMESPACE=1 exec unshare "${flags[@]}" -- "$0" "$@"
fi
unset OVRIN_E2E_IN_NAMESPACE

keep=()
host_display=0
while [ $# -gt 0 ]; do
  case $1 in
    --keep) keep+=("$(realpath -m "$2")"); shift 2 ;;
    --host-display) host_display=1; shift ;;
    --) shift; break ;;
    *) echo "namespace.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
[ $# -gt 0 ] || { echo "namespace.sh: no command" >&2; exit 2; }

ip link set lo up
# glibc's AI_ADDRCONFIG wants an address besides 127.0.0.1 before it resolves anything.
ip addr add 127.0.0.2/8 dev lo

# The private /tmp hides the machine's. Folders under it that the command needs (the work
# tree, the build, kept folders) are carried over through descriptors opened before.
self=$(realpath "$(dirname "$0")/../../..")
carried=()
if [ $host_display = 1 ]; then
  keep+=(/tmp/.X11-unix)
  cookie=${XAUTHORITY:-$HOME/.Xauthority}
  if [ -r "$cookie" ]; then exec {cookie_fd}<"$cookie"; fi
fi
for path in "$self" "$PWD" "${keep[@]}"; do
  case $path in
    /tmp/*) exec {fd}<"$path"; carried+=("$fd:$path") ;;
  esac
done
mount -t tmpfs -o mode=1777,size=50% ovrin-e2e-tmp /tmp
for entry in "${carried[@]}"; do
  fd=${entry%%:*} path=${entry#*:}
  mkdir -p "$path"
  mount --no-canonicalize --bind "/proc/self/fd/$fd" "$path"
  exec {fd}<&-
done
cd "$PWD"

root=/tmp/ovrin-e2e
mkdir -p "$root/pki"
pki=$root/pki
if [ -n "${cookie_fd:-}" ]; then
  (umask 077 && cat "/proc/self/fd/$cookie_fd" >"$root/Xauthority")
  exec {cookie_fd}<&-
  export XAUTHORITY=$root/Xauthority
fi

# A CA made for this run, and one certificate for every test host: a wildcard covers one
# label only, so the two-label host is named on its own.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Ovrin end-to-end test CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
  -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=play.ovrin.example" -keyout "$pki/server.key" -out "$pki/server.csr" 2>/dev/null
cat >"$pki/server.ext" <<'EOF'
basicConstraints=CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=DNS:play.ovrin.example,DNS:id.ovrin.example,DNS:ovrin.example,DNS:*.ovrin.example,DNS:x.y.ovrin.example,DNS:other.example
EOF
openssl x509 -req -in "$pki/server.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
  -days 2 -extfile "$pki/server.ext" -out "$pki/server.pem" 2>/dev/null

bundle=/etc/ssl/certs/ca-certificates.crt
cat "$bundle" "$pki/ca.pem" >"$pki/ca-bundle.crt"
mount --bind "$pki/ca-bundle.crt" "$bundle"

# Every test host on loopback; a test's own sandbox points them at its own address.
hosts=$root/hosts
{
  echo "127.0.0.1 localhost"
  echo "127.0.0.1 play.ovrin.example id.ovrin.example ovrin.example x.y.ovrin.example other.example"
} >"$hosts"
mount --bind "$hosts" /etc/hosts

# WebKit and Mesa write under the passwd home, whatever HOME says. Hide it, unless what we
# run lives under it.
home=$(getent passwd "$(id -u)" | cut -d: -f6 || true)
if [ -n "$home" ] && [ -d "$home" ] && [ "$home" != / ]; then
  hide=1
  for path in "$self" "$PWD" "${keep[@]}" "$(command -v node)"; do
    case $path/ in "$home"/*) hide=0 ;; esac
  done
  [ $hide = 0 ] || mount -t tmpfs -o mode=0700 ovrin-e2e-home "$home"
fi

# The machine's programs as the tests see them: those of the standard folders, and node
# wherever it is, but none of the desktop programs that the fakes stand in for. A test that
# leaves the fakes off its PATH then finds them absent, whatever this machine has installed.
system_bin=$root/bin
mkdir -p "$system_bin"
fakes=$self/tests/e2e/fakes/bin
node=$(command -v node || true)
for program in ${node:+"$node"} /usr/local/bin/* /usr/bin/* /bin/*; do
  name=${program##*/}
  [ -f "$program" ] && [ -x "$program" ] && [ ! -e "$fakes/$name" ] && [ ! -L "$system_bin/$name" ] &&
    ln -s "$program" "$system_bin/$name"
done

export OVRIN_E2E_ROOT=$root OVRIN_E2E_CA=$pki/ca.pem OVRIN_E2E_CERT=$pki/server.pem \
  OVRIN_E2E_KEY=$pki/server.key OVRIN_E2E_SYSTEM_PATH=$system_bin TMPDIR=/tmp
# Not exec: as pid 1 of the world, this shell reaps the orphans that end up with it (a program
# whose nsenter was killed), which node would leave as zombies.
"$@"

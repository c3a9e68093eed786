# Sourced by the set-up scripts: installs the Debian packages of "$@" that are not
# installed yet, so a second run does nothing.
install_missing_debs() {
  local pkg
  local missing=()
  for pkg in "$@"; do
    # A command-line node counts as Node.js even when it did not come from Debian.
    if [[ "$pkg" == nodejs || "$pkg" == npm ]] && command -v "${pkg/nodejs/node}" >/dev/null; then
      continue
    fi
    dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q "install ok installed" ||
      missing+=("$pkg")
  done
  if ((${#missing[@]})); then
    DEBIAN_FRONTEND=noninteractive apt-get update -qq
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
  fi
}

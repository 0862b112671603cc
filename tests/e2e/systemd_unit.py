"""The settings of a systemd unit file, as the install and users tests read them."""

from pathlib import Path


def unit_settings(path):
    """Each key of a systemd unit file with its values in order, by section
    (a key may be given more than once)."""
    settings = {}
    section = None
    for line in Path(path).read_text().splitlines():
        line = line.strip()
        if not line or line.startswith(("#", ";")):
            continue
        if line.startswith("["):
            section = settings.setdefault(line.strip("[]"), {})
            continue
        key, _, value = line.partition("=")
        section.setdefault(key, []).append(value)
    return settings

#!/usr/bin/env python3
"""The approval path against the real boltd (Debian's bolt package).

Run under umockdev-wrapper: a umockdev testbed holds a Thunderbolt domain of
security "user" with one dock whose authorized reads 0; boltd runs over it
on a private system bus, with polkit stood in for by python-dbusmock's
polkitd template. test_approve's Boltd tests then run stage by stage:

  denied   polkit allows nothing: "Allow" gets a refusal
  allowed  polkit allows org.freedesktop.bolt.authorize: boltd writes 1 to
           the testbed's authorized and the card shows the approved dock
  enroll   polkit allows org.freedesktop.bolt.enroll: "Always allow"
  gone     boltd stopped: unavailable

usage: boltd.py TEST_APPROVE_BINARY
Skips (exit 77) where boltd, umockdev or dbusmock is missing.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time
import uuid

BOLTD = "/usr/libexec/boltd"
PYTHON = "/usr/bin/python3"  # Debian's: python3-dbusmock lives in its dist-packages

try:
    import gi
    gi.require_version("UMockdev", "1.0")
    from gi.repository import UMockdev
    import dbus
except (ImportError, ValueError) as e:
    print(f"SKIP: {e}")
    sys.exit(77)
if not os.access(BOLTD, os.X_OK):
    print(f"SKIP: no {BOLTD} (Debian package bolt)")
    sys.exit(77)
binary = sys.argv[1]
tmp = tempfile.mkdtemp(prefix="plugscope-boltd-")
procs = []
failures = []


def start(argv, env, **kw):
    p = subprocess.Popen(argv, env=env, **kw)
    procs.append(p)
    return p


def wait_for(bus, name, seconds=20):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if bus.name_has_owner(name):
            return True
        time.sleep(0.05)
    return False


def stage(name, languages=("en", "de")):
    """Runs the stage's tests; a stage that changes the dock runs in one language."""
    env = dict(os.environ, PLUGSCOPE_BOLT_STAGE=name, PLUGSCOPE_BOLT_UID=dock_uid,
               PLUGSCOPE_BOLT_AUTHORIZED=authorized_file, QT_QPA_PLATFORM="offscreen")
    # umockdev's preload comes before an ASan runtime, which is fine here.
    asan = env.get("ASAN_OPTIONS")
    env["ASAN_OPTIONS"] = (asan + ":" if asan else "") + "verify_asan_link_order=0"
    for language in languages:
        env.update(LANGUAGE=language, LANG="C.UTF-8")
        r = subprocess.run([binary, "--gtest_filter=Boltd.*", "--gtest_brief=1"], env=env,
                           capture_output=True, text=True, timeout=120)
        print(f"--- stage {name} ({language}): exit {r.returncode}")
        print(r.stdout[-3000:], r.stderr[-3000:])
        if r.returncode != 0:
            failures.append(f"stage {name} ({language})")


try:
    # The tree: the host's NHI, domain0 (security "user"), the host router
    # 0-0 and the dock 0-1, not authorised.
    testbed = UMockdev.Testbed.new()
    if not UMockdev.in_mock_environment():
        print("SKIP: run under umockdev-wrapper")
        sys.exit(77)
    nhi = testbed.add_device("pci", "0000:00:0d.2", None,
                             ["class", "0x0c0340", "vendor", "0x8086", "device", "0x9a1b"],
                             ["DRIVER", "thunderbolt"])
    domain = testbed.add_device("thunderbolt", "domain0", nhi,
                                ["security", "user", "boot_acl", ",,,,,,,,,,,,,,,",
                                 "iommu_dma_protection", "0\n"],
                                ["DEVTYPE", "thunderbolt_domain"])
    host = testbed.add_device("thunderbolt", "0-0", domain,
                              ["device_name", "Thunderbolt host", "device", "0x9a1b",
                               "vendor_name", "Intel", "vendor", "0x8087", "authorized", "1",
                               "unique_id", str(uuid.uuid4()), "generation", "4"],
                              ["DEVTYPE", "thunderbolt_device"])
    dock_uid = str(uuid.uuid4())
    dock = testbed.add_device("thunderbolt", "0-1", host,
                              ["device_name", "ThinkPad Thunderbolt 3 Dock", "device", "0x2031",
                               "vendor_name", "Lenovo", "vendor", "0x0108", "authorized", "0",
                               "unique_id", dock_uid, "key", "\n", "generation", "3",
                               "rx_speed", "20.0 Gb/s", "rx_lanes", "2", "tx_speed", "20.0 Gb/s",
                               "tx_lanes", "2"],
                              ["DEVTYPE", "thunderbolt_device"])
    authorized_file = os.path.join(testbed.get_root_dir(), dock.lstrip("/"), "authorized")

    # A private system bus.
    conf = os.path.join(tmp, "bus.conf")
    with open(conf, "w") as f:
        f.write(f"<busconfig><type>system</type><listen>unix:dir={tmp}</listen>"
                "<auth>EXTERNAL</auth><policy context=\"default\">"
                "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n")
    daemon = start(["dbus-daemon", f"--config-file={conf}", "--nofork", "--print-address=1"],
                   os.environ, stdout=subprocess.PIPE, text=True)
    address = daemon.stdout.readline().strip()
    os.environ["DBUS_SYSTEM_BUS_ADDRESS"] = address
    os.environ.pop("DBUS_SESSION_BUS_ADDRESS", None)
    bus = dbus.bus.BusConnection(address)

    env = dict(os.environ)
    env.pop("PYTHONPATH", None)
    start([PYTHON, "-m", "dbusmock", "--system", "--template", "polkitd"], env,
          stdout=subprocess.DEVNULL)
    if not wait_for(bus, "org.freedesktop.PolicyKit1"):
        raise SystemExit("the polkitd stand-in did not come up")
    polkit = dbus.Interface(bus.get_object("org.freedesktop.PolicyKit1",
                                           "/org/freedesktop/PolicyKit1/Authority"),
                            "org.freedesktop.DBus.Mock")

    state = os.path.join(tmp, "state")
    run = os.path.join(tmp, "run")
    for d in (state, os.path.join(state, "devices"), os.path.join(state, "domains"),
              os.path.join(state, "keys"), run):
        os.makedirs(d, exist_ok=True)
    boltd_env = dict(os.environ, UMOCKDEV_DIR=testbed.get_root_dir(), STATE_DIRECTORY=state,
                     RUNTIME_DIRECTORY=run, SYSTEMD_DEVICE_VERIFY_SYSFS="0")
    log = open(os.path.join(tmp, "boltd.log"), "w")
    boltd = start([BOLTD, "-v"], boltd_env, stdout=log, stderr=subprocess.STDOUT)
    if not wait_for(bus, "org.freedesktop.bolt"):
        raise SystemExit("boltd did not come up: " + open(log.name).read()[-2000:])

    polkit.SetAllowed(dbus.Array([], signature="s"))
    stage("denied")
    if open(authorized_file).read().strip() != "0":
        failures.append("the refused dock was authorised anyway")

    polkit.SetAllowed(["org.freedesktop.bolt.authorize"])
    stage("allowed", ("de",))
    if open(authorized_file).read().strip() != "1":
        failures.append("boltd did not write 1 to the dock's authorized")
    # The kernel tells of the change; boltd then counts the dock as authorised.
    testbed.uevent(dock, "change")

    polkit.SetAllowed(["org.freedesktop.bolt.authorize", "org.freedesktop.bolt.enroll"])
    stage("enroll", ("en",))
    if not os.path.exists(os.path.join(state, "devices", dock_uid)):
        failures.append("boltd did not store the enrolled dock")

    boltd.terminate()
    boltd.wait(10)
    stage("gone")
finally:
    for p in reversed(procs):
        if p.poll() is None:
            p.terminate()
            try:
                p.wait(10)
            except subprocess.TimeoutExpired:
                p.kill()
    if os.environ.get("PLUGSCOPE_KEEP_BOLTD_LOG"):
        print("kept", tmp)
    else:
        shutil.rmtree(tmp, ignore_errors=True)

if failures:
    print("FAILED:", *failures, sep="\n  ")
    sys.exit(1)
print("all stages passed")

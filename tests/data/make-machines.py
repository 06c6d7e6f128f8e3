#!/usr/bin/env python3
"""Builds the captured-machine trees under tests/data/<machine>/ as the kernel
lays them out: real directories below sys/devices, relative symlinks from
sys/class, sys/bus, sys/block and sys/dev into them, one value per attribute
file ending in a newline, and proc/self/mountinfo.

Run by hand after a change; its output is checked in:
    tests/data/make-machines.py            # every machine below tests/data
    tests/data/make-machines.py --large D  # the benchmark tree into D
    tests/data/make-machines.py --huge D   # four times that: 256 USB devices

The cable identities are real e-markers (ChromiumOS typecd test data).
"""

import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Real cable identities: id_header, cert_stat, product, vdo1, vdo2, vdo3; PD revision.
CABLES = {
    "nekteck-usb2-5a": ((0x18002E98, 0x1533, 0x00010200, 0xC1082040, 0, 0), "3.0"),
    "caldigit-tbt4": ((0x1C002B1D, 0x0, 0x15120001, 0x11082043, 0, 0), "3.0"),
    "anker-gen2-3a": ((0x1C00291A, 0xD0B, 0x1FF90000, 0x11082032, 0, 0), "2.0"),
    "hp-gen1": ((0x180003F0, 0x4295, 0x264700A0, 0x11084851, 0, 0), "3.0"),
}


class Machine:
    def __init__(self, root):
        self.root = root
        # The tree is rebuilt; the golden reports beside it stay.
        for part in ("sys", "proc"):
            if os.path.exists(os.path.join(root, part)):
                shutil.rmtree(os.path.join(root, part))
        os.makedirs(root, exist_ok=True)
        self.mounts = []
        self.mount_id = 30
        self.next_devnum = {}
        self.scsi_host = 0
        self.sd = 0
        self.controllers = {}
        self.mkdir("sys/class/block")
        self.mkdir("sys/bus/usb/devices")
        self.mkdir("sys/dev/block")
        self.mount("/", "259:2", "/dev/nvme0n1p2", "ext4")

    # -- files ---------------------------------------------------------------
    def path(self, rel):
        return os.path.join(self.root, rel)

    def mkdir(self, rel):
        os.makedirs(self.path(rel), exist_ok=True)
        return rel

    def file(self, rel, value):
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        data = value if isinstance(value, bytes) else str(value).encode()
        with open(p, "wb") as f:
            f.write(data + b"\n")

    def files(self, dir_rel, values):
        for k, v in values.items():
            self.file(os.path.join(dir_rel, k), v)

    def link(self, rel, target_rel):
        """A relative symlink at rel pointing at target_rel (both below the root)."""
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        target = os.path.relpath(self.path(target_rel), os.path.dirname(p))
        if os.path.lexists(p):
            os.remove(p)
        os.symlink(target, p)

    # -- mounts --------------------------------------------------------------
    def mount(self, on, majmin, source, fstype="ext4", root="/", super_opts="rw"):
        """A mount table line; `source` is written as the kernel escapes it."""
        esc = on
        for ch, code in (("\\", "\\134"), (" ", "\\040"), ("\t", "\\011"), ("\n", "\\012")):
            esc = esc.replace(ch, code)
        self.mount_id += 1
        opts = "rw,nosuid,nodev,relatime" if on != "/" else "rw,relatime"
        self.mounts.append(f"{self.mount_id} 1 {majmin} {root} {esc} {opts} shared:{self.mount_id}"
                           f" - {fstype} {source} {super_opts}")

    def finish(self):
        lines = list(self.mounts)
        # The usual virtual file systems, as on a live machine.
        lines[1:1] = [
            "22 1 0:21 / /proc rw,nosuid,nodev,noexec,relatime shared:12 - proc proc rw",
            "23 1 0:22 / /sys rw,nosuid,nodev,noexec,relatime shared:2 - sysfs sysfs rw",
            "24 1 0:5 / /dev rw,nosuid,relatime shared:3 - devtmpfs udev rw,size=8000000k,mode=755",
            "25 1 0:25 / /run rw,nosuid,nodev,noexec,relatime shared:5 - tmpfs tmpfs rw,size=1600000k,mode=755",
        ]
        self.file("proc/self/mountinfo", "\n".join(lines))

    # -- USB -----------------------------------------------------------------
    def controller(self, pci, buses):
        """An xHCI controller with root hubs {bus: (speed, ports)}."""
        base = f"sys/devices/pci0000:00/{pci}"
        self.mkdir(base)
        self.file("sys/bus/pci/drivers/xhci_hcd/uevent", "")
        self.link(f"{base}/driver", "sys/bus/pci/drivers/xhci_hcd")
        for bus, (speed, nports) in buses.items():
            hub = f"{base}/usb{bus}"
            self.files(hub, {
                "speed": speed, "busnum": bus, "devnum": 1, "devpath": 0, "maxchild": nports,
                "idVendor": "1d6b", "idProduct": "0002" if speed == 480 else "0003",
                "bcdDevice": "0612", "bDeviceClass": "09", "bDeviceSubClass": "00",
                "bDeviceProtocol": "01" if speed == 480 else "03", "bNumInterfaces": " 1",
                "bNumConfigurations": "1", "bConfigurationValue": "1", "bMaxPower": "0mA",
                "version": " 2.00" if speed == 480 else " 3.10",
                "manufacturer": "Linux 6.12.0-amd64 xhci-hcd", "product": "xHCI Host Controller",
                "removable": "unknown", "bMaxPacketSize0": "9" if speed >= 5000 else "64",
                "bmAttributes": "e0", "configuration": "", "rx_lanes": "1", "tx_lanes": "1",
            })
            self.next_devnum[bus] = 2
            iface = self.interface(hub, f"usb{bus}", f"{bus}-0:1.0", "09", "hub")
            for p in range(1, nports + 1):
                self.files(f"{iface}/usb{bus}-port{p}", {
                    "connect_type": "hotplug" if p <= 2 else "hardwired",
                    "location": f"0x{p:08x}", "state": "not attached",
                })
            self.link(f"sys/bus/usb/devices/usb{bus}", hub)
            self.controllers[bus] = hub
        return base

    def interface(self, dev, devname, name, cls, driver):
        iface = f"{dev}/{name}"
        self.files(iface, {
            "bInterfaceClass": cls, "bInterfaceSubClass": "06" if cls == "08" else "00",
            "bInterfaceProtocol": "50" if cls == "08" else "00", "bInterfaceNumber": "00",
            "bAlternateSetting": " 0", "bNumEndpoints": "02",
        })
        self.file(f"sys/bus/usb/drivers/{driver}/uevent", "")
        self.link(f"{iface}/driver", f"sys/bus/usb/drivers/{driver}")
        self.link(f"sys/bus/usb/devices/{name}", iface)
        return iface

    def usb(self, name, speed, product=None, cls="00", iface_cls="08", driver="usb-storage",
            vendor="0781", pid="5581", maxchild=0, bos=None, authorized=None, descriptors=None,
            serial=None):
        """A USB device "B-P[.P...]" below its root hub or hub; returns its directory.
        bos: the bytes of its bos_descriptors file (Linux 6.9 and later).
        authorized: 0 for a device a policy keeps out (not configured, no
        interface), 1 to write the attribute as the kernel does.
        descriptors: the bytes of its raw descriptors file."""
        bus = int(name.split("-")[0])
        path = name.split("-")[1]
        parent = self.controllers[bus] if "." not in path else self.devdir(f"{bus}-{path.rsplit('.', 1)[0]}")
        dev = f"{parent}/{name}"
        values = {
            "speed": speed, "busnum": bus, "devnum": self.next_devnum[bus], "devpath": path,
            "idVendor": vendor, "idProduct": pid, "bcdDevice": "0100", "bDeviceClass": cls,
            "bDeviceSubClass": "00", "bDeviceProtocol": "00", "bNumInterfaces": " 1",
            "bNumConfigurations": "1", "bConfigurationValue": "1", "bMaxPower": "896mA",
            "maxchild": maxchild, "version": " 3.20" if float(speed) >= 5000 else " 2.10",
            "removable": "removable", "manufacturer": "Generic",
            "bMaxPacketSize0": "9" if float(speed) >= 5000 else "64", "bmAttributes": "80",
            "configuration": "", "rx_lanes": "1", "tx_lanes": "1",
        }
        self.next_devnum[bus] += 1
        if product is not None:
            values["product"] = product
        if authorized is not None:
            values["authorized"] = authorized
        if authorized == 0:
            values.update({"bConfigurationValue": "", "bNumInterfaces": ""})
        if serial is not None:
            values["serial"] = serial
        self.files(dev, values)
        if bos is not None:
            self.raw_file(f"{dev}/bos_descriptors", bos)
        if descriptors is not None:
            self.raw_file(f"{dev}/descriptors", descriptors)
        self.link(f"sys/bus/usb/devices/{name}", dev)
        if authorized != 0:
            self.interface(dev, name, f"{name}:1.0", iface_cls, driver)
        if "." not in path:
            port = f"{self.controllers[bus]}/{bus}-0:1.0/usb{bus}-port{path}"
            self.link(f"{port}/device", dev)
            self.link(f"{dev}/port", port)
            self.file(f"{port}/state", "configured")
        return dev

    def devdir(self, name):
        return os.path.relpath(os.path.realpath(self.path(f"sys/bus/usb/devices/{name}")), self.root)

    # -- block devices ---------------------------------------------------------
    def block(self, dir_rel, name, majmin, size, partition=None):
        self.files(f"{dir_rel}/{name}", {"dev": majmin, "size": size, "ro": 0, "removable": 0})
        if partition is not None:
            self.file(f"{dir_rel}/{name}/partition", partition)
        self.mkdir(f"{dir_rel}/{name}/holders")
        self.link(f"sys/class/block/{name}", f"{dir_rel}/{name}")
        self.link(f"sys/dev/block/{majmin}", f"{dir_rel}/{name}")
        if partition is None:
            self.link(f"sys/block/{name}", f"{dir_rel}/{name}")
        return f"{dir_rel}/{name}"

    def disk(self, dev, name, partitions):
        """SCSI disk sdX below a USB device, with partitions (count)."""
        h = self.scsi_host
        self.scsi_host += 1
        iface = f"{dev}/{os.path.basename(dev)}:1.0"
        base = f"{iface}/host{h}/target{h}:0:0/{h}:0:0:0"
        self.files(base, {"vendor": "Generic ", "model": "Disk", "type": 0})
        self.mkdir(f"{iface}/host{h}/scsi_host/host{h}")
        minor = self.sd * 16
        self.sd += 1
        disk = self.block(f"{base}/block", name, f"8:{minor}", 1953525168)
        parts = []
        for i in range(1, partitions + 1):
            parts.append(self.block(disk, f"{name}{i}", f"8:{minor + i}", 976762584, partition=i))
        return disk, parts

    # -- Type-C ----------------------------------------------------------------
    def raw_file(self, rel, data):
        """A binary attribute: the bytes exactly, no newline."""
        p = self.path(rel)
        os.makedirs(os.path.dirname(p), exist_ok=True)
        with open(p, "wb") as f:
            f.write(data)

    def typec_port(self, n, panel=None, horizontal=None, rev="2.0", dev="platform/USBC000:00"):
        port = f"sys/devices/{dev}/typec/port{n}"
        self.files(port, {
            "data_role": "[host] device", "power_role": "[source] sink",
            "port_type": "[dual] source sink", "power_operation_mode": "default",
            "preferred_role": "", "supported_accessory_modes": "none",
            "usb_power_delivery_revision": rev, "usb_typec_revision": "1.2",
            "vconn_source": "no", "orientation": "unknown", "waiting_for_supplier": 0,
            "uevent": "DEVTYPE=typec_port\nTYPEC_PORT=port%d" % n,
        })
        if panel:
            self.files(f"{port}/physical_location", {
                "panel": panel, "vertical_position": "center",
                "horizontal_position": horizontal or "center", "dock": "no", "lid": "no",
            })
        self.link(f"sys/class/typec/port{n}", port)
        return port

    def connect(self, port, bus, rootport):
        """The kernel's links between a Type-C port and a USB root port."""
        rp = f"{self.controllers[bus]}/{bus}-0:1.0/usb{bus}-port{rootport}"
        self.link(f"{port}/usb{bus}-port{rootport}", rp)
        self.link(f"{rp}/connector", port)

    def partner(self, port, kind="peripheral", altmodes=()):
        n = os.path.basename(port)
        partner = f"{port}/{n}-partner"
        self.files(partner, {
            "accessory_mode": "none", "supports_usb_power_delivery": "yes",
            "usb_power_delivery_revision": "3.0", "type": kind,
            "number_of_alternate_modes": len(altmodes),
        })
        self.link(f"sys/class/typec/{n}-partner", partner)
        for i, (svid, active) in enumerate(altmodes):
            mode = f"{partner}/{n}-partner.{i}"
            self.files(mode, {"svid": svid, "mode": 1, "vdo": "0x00000001",
                              "active": "yes" if active else "no", "description": ""})
            self.link(f"sys/bus/typec/devices/{n}-partner.{i}", mode)
        return partner

    def cable(self, port, cable_name, identity=True):
        n = os.path.basename(port)
        cable = f"{port}/{n}-cable"
        vdos, rev = CABLES[cable_name]
        self.files(cable, {"type": "passive" if ((vdos[0] >> 27) & 7) == 3 else "active",
                           "plug_type": "type-c", "usb_power_delivery_revision": rev})
        if identity:
            for fname, v in zip(("id_header", "cert_stat", "product", "product_type_vdo1",
                                 "product_type_vdo2", "product_type_vdo3"), vdos):
                self.file(f"{cable}/identity/{fname}", "0x%08x" % v)
        self.files(f"{cable}/{n}-plug0", {"number_of_alternate_modes": 0})
        self.link(f"sys/class/typec/{n}-cable", cable)
        self.link(f"sys/class/typec/{n}-plug0", f"{cable}/{n}-plug0")
        return cable

    # -- power, displays, routers -----------------------------------------------
    def sink(self, port, mode="usb_power_delivery"):
        """This machine takes power from the partner at the given current level."""
        self.files(port, {"power_role": "source [sink]", "power_operation_mode": mode,
                          "data_role": "host [device]" if mode != "usb_power_delivery"
                          else "[host] device"})

    def pd_source(self, partner, n, pdos, epr=None):
        """The partner's USB PD object pd<n> with its source capabilities,
        [(type, {attribute: value})] in message order, and EPR objects
        {position: (type, {attribute: value})} from position 8."""
        pd = f"sys/devices/virtual/usb_power_delivery/pd{n}"
        self.files(pd, {"revision": "3.0"})
        caps = f"{pd}/source-capabilities"
        self.mkdir(caps)
        for i, (kind, values) in enumerate(pdos):
            self.files(f"{caps}/{i + 1}:{kind}", values)
        for pos, (kind, values) in (epr or {}).items():
            self.files(f"{caps}/{pos}:{kind}", values)
        self.mkdir(f"{pd}/sink-capabilities")
        self.link(f"sys/class/usb_power_delivery/pd{n}", pd)
        self.link(f"{partner}/usb_power_delivery", pd)

    def supply(self, dev, name, values):
        """A Type-C power supply below its parent device; values in µV, µA."""
        psy = f"sys/devices/{dev}/power_supply/{name}"
        self.files(psy, dict({"type": "USB", "scope": "System"}, **values))
        self.link(f"{psy}/device", f"sys/devices/{dev}")
        self.link(f"sys/class/power_supply/{name}", psy)
        return psy

    def drm_connector(self, port, name, edid, enabled=True):
        """A DRM connector on the integrated GPU, linked from the Type-C port;
        switched off in the desktop's settings unless enabled."""
        conn = f"sys/devices/pci0000:00/0000:00:02.0/drm/card1/card1-{name}"
        self.files(conn, {"status": "connected", "enabled": "enabled" if enabled else "disabled",
                          "dpms": "On" if enabled else "Off"})
        self.raw_file(f"{conn}/edid", edid)
        self.link(f"sys/class/drm/card1-{name}", conn)
        self.link(f"{port}/drm_connector", conn)
        self.link(f"{conn}/typec_connector", port)
        return conn

    def router(self, host, m, values):
        """The router behind the host router's USB4 port m (route m)."""
        r = f"{host}/0-{m:x}"
        self.files(r, dict({"authorized": 1, "generation": 4, "vendor": "0x3d",
                            "device": "0x11"}, **values))
        self.link(f"sys/bus/thunderbolt/devices/0-{m:x}", r)
        return r

    def domain_security(self, level):
        """The Thunderbolt domain's security level ("user": a user approves)."""
        self.files("sys/devices/pci0000:00/0000:00:0d.2/domain0", {"security": level,
                                                                   "iommu_dma_protection": 0})
        self.link("sys/bus/thunderbolt/devices/domain0", "sys/devices/pci0000:00/0000:00:0d.2/domain0")

    def usb4_port(self, port, m, link):
        host = "sys/devices/pci0000:00/0000:00:0d.2/domain0/0-0"
        self.files(host, {"generation": 4, "device_name": "Thunderbolt host", "vendor_name": "Intel"})
        up = f"{host}/usb4_port{m}"
        self.files(up, {"link": link})
        self.link(f"{up}/connector", port)
        self.link(f"{port}/usb4_port{m}", up)
        self.link("sys/bus/thunderbolt/devices/0-0", host)
        return host

    def port_modes(self, port, modes):
        """The port's own alternate modes [(svid, vdo)], "portN.M" in its
        directory (not on the typec bus)."""
        n = os.path.basename(port)
        for i, (svid, vdo) in enumerate(modes):
            self.files(f"{port}/{n}.{i}", {"svid": svid, "mode": 1, "vdo": vdo, "active": "no",
                                           "supported_roles": "source", "description": ""})

    def port_pd(self, port, n, sink, source):
        """The port's own USB PD object pd<n>: what it takes (sink_pdos) and
        gives (source pdos), [(type, {attribute: value})] each."""
        pd = f"sys/devices/virtual/usb_power_delivery/pd{n}"
        self.files(pd, {"revision": "3.0"})
        for name, caps in (("sink-capabilities", sink), ("source-capabilities", source)):
            self.mkdir(f"{pd}/{name}")
            for i, (kind, values) in enumerate(caps):
                self.files(f"{pd}/{name}/{i + 1}:{kind}", values)
        self.link(f"sys/class/usb_power_delivery/pd{n}", pd)
        self.link(f"{port}/usb_power_delivery", pd)

    def battery(self, status, capacity, limit=None):
        """The notebook's battery BAT0 (ACPI), with a charge limit when given."""
        bat = "sys/devices/LNXSYSTM:00/LNXSYBUS:00/PNP0C0A:00/power_supply/BAT0"
        values = {"type": "Battery", "status": status, "present": 1, "technology": "Li-poly",
                  "capacity": capacity, "capacity_level": "Normal", "scope": "System",
                  "manufacturer": "SMP", "model_name": "5B10W51867"}
        if limit is not None:
            values.update({"charge_control_start_threshold": limit - 5,
                           "charge_control_end_threshold": limit})
        self.files(bat, values)
        self.link(f"sys/class/power_supply/BAT0", bat)
        # Mains adapter: not a Type-C supply, not a battery.
        ac = "sys/devices/LNXSYSTM:00/LNXSYBUS:00/ACPI0003:00/power_supply/AC"
        self.files(ac, {"type": "Mains", "online": 1})
        self.link("sys/class/power_supply/AC", ac)


def laptop(m, ports):
    """Intel xHCI with a USB 2 and a USB 3 root hub, and the Type-C ports
    ((panel, horizontal) each) linked to root ports 1, 2, ... of both hubs."""
    m.controller("0000:00:14.0", {1: (480, 12), 2: (10000, 4)})
    out = []
    for i, (panel, horizontal) in enumerate(ports):
        p = m.typec_port(i, panel, horizontal)
        m.connect(p, 1, i + 1)
        m.connect(p, 2, i + 1)
        out.append(p)
    return out


def ucsi_laptop(m):
    """UCSI on an older kernel: partners but no cable objects. A USB 3 SSD
    with a label holding a space; the right port empty."""
    p0, p1 = laptop(m, [("left", "left"), ("right", "center")])
    m.partner(p0)
    ssd = m.usb("2-1", 10000, "Portable SSD T7", vendor="04e8", pid="4001", driver="uas")
    _, parts = m.disk(ssd, "sda", 1)
    m.mount("/media/alice/Work Files", "8:1", "/dev/sda1", "exfat")
    m.usb("1-7", 12, "Bluetooth Radio", cls="e0", iface_cls="e0", driver="btusb")
    # A network share below /media, with a user, domain and address in its
    # options: on no port, and private.
    m.mount("/media/alice/Corp", "0:52", "//fs.corp.example/alice", "cifs",
            super_opts="rw,vers=3.1.1,username=alice.smith,domain=CORP,addr=10.1.2.3")


def emarked_usb2_stick(m):
    """An e-marked USB 2 cable (Nekteck, 5 A) and a slow stick with two
    mounted partitions."""
    p0, p1 = laptop(m, [("left", "right"), ("left", "left")])
    m.partner(p0)
    m.cable(p0, "nekteck-usb2-5a")
    stick = m.usb("1-1", 480, "DataTraveler 3.0", vendor="0951", pid="1666")
    _, parts = m.disk(stick, "sda", 2)
    m.mount("/media/alice/KINGSTON", "8:1", "/dev/sda1", "vfat")
    m.mount("/media/alice/BACKUP", "8:2", "/dev/sda2", "ext4")


def usb4_tbt4(m):
    """A USB4 link over a Thunderbolt 4 cable (CalDigit) to a dock whose PCIe
    tunnel carries everything: no USB devices. The second port drives a
    monitor in DisplayPort alternate mode over a USB 3 cable."""
    p0, p1 = laptop(m, [("right", "right"), ("right", "left")])
    m.partner(p0, "hub", altmodes=[("8087", True)])
    m.cable(p0, "caldigit-tbt4")
    m.usb4_port(p0, 1, "usb4")
    m.usb4_port(p1, 3, "none")
    m.partner(p1, "ama", altmodes=[("ff01", True)])
    m.cable(p1, "hp-gen1")


def charger_3a(m):
    """A charger on a 3 A cable (Anker, USB 3.2 Gen2): no data device."""
    p0, = laptop(m, [("back", None)])
    m.partner(p0, "power_brick")
    m.cable(p0, "anker-gen2-3a")


def hub_disks(m):
    """A USB 3 hub (with its USB 2 half) holding a fast and a slow disk; an
    internal webcam on a second controller no connector links to."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.controller("0000:00:14.3", {3: (480, 4)})
    m.partner(p1, "hub")
    m.usb("1-2", 480, "USB2.0 Hub", cls="09", iface_cls="09", driver="hub", vendor="05e3",
          pid="0610", maxchild=4)
    m.usb("2-2", 5000, "USB3.0 Hub", cls="09", iface_cls="09", driver="hub", vendor="05e3",
          pid="0626", maxchild=4)
    fast = m.usb("2-2.1", 5000, "Extreme SSD", vendor="0781", pid="55ae", driver="uas")
    _, fparts = m.disk(fast, "sda", 1)
    slow = m.usb("1-2.3", 480, "Flash Disk", vendor="090c", pid="1000")
    _, sparts = m.disk(slow, "sdb", 1)
    m.mount("/media/alice/FAST", "8:1", "/dev/sda1", "exfat")
    m.mount("/media/alice/SLOW", "8:17", "/dev/sdb1", "vfat")
    # Volumes of disks on no port, mounted by label, by UUID and as a btrfs
    # subvolume: names that a capture must not keep.
    m.mount("/media/alice/Alice Passport", "8:97", "/dev/disk/by-label/Alice\\040Passport",
            "ntfs3", super_opts="rw,uid=1000,gid=1000,iocharset=utf8")
    m.mount("/media/alice/7A3F-19C2", "8:113", "/dev/disk/by-uuid/7A3F-19C2", "vfat")
    m.mount("/run/media/alice/alice-home", "0:61", "/dev/sdh1", "btrfs", root="/home/alice/secret",
            super_opts="rw,space_cache=v2,subvolid=257,subvol=/home/alice/secret")
    m.usb("3-1", 480, "Integrated Camera", cls="ef", iface_cls="0e", driver="uvcvideo",
          vendor="04f2", pid="b6d9")


def luks_disk(m):
    """An unlocked LUKS container on a USB disk: the file system sits on
    dm-0, which holds the disk's partition."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.partner(p1)
    disk = m.usb("2-2", 5000, "Elements SE", vendor="1058", pid="25a3", driver="uas",
                 serial="575844314141375A")
    d, parts = m.disk(disk, "sda", 1)
    dm = m.block("sys/devices/virtual/block", "dm-0", "254:0", 976760536)
    m.file(f"{dm}/dm/name", "luks-6f1c2b7e-4a3d-4e55-9d2a-0b1e8f3c9a11")
    m.link(f"{parts[0]}/holders/dm-0", dm)
    m.link(f"{dm}/slaves/sda1", parts[0])
    m.mount("/media/alice/Vault", "254:0", "/dev/mapper/luks-6f1c2b7e-4a3d-4e55-9d2a-0b1e8f3c9a11")


def edid(mfg, product, name):
    """A VESA E-EDID 1.4 base block: manufacturer ID, product code, and the
    display product name descriptor (tag 0xFC) when a name is given."""
    b = bytearray(128)
    b[0:8] = b"\x00\xff\xff\xff\xff\xff\xff\x00"
    code = 0
    for ch in mfg:
        code = code << 5 | (ord(ch) - ord("@"))
    b[8], b[9] = code >> 8, code & 0xFF
    b[10], b[11] = product & 0xFF, product >> 8
    b[12:16] = (0x4C4B3041).to_bytes(4, "little")
    b[16], b[17], b[18], b[19] = 20, 33, 1, 4  # week, year 2023, EDID 1.4
    b[54:72] = bytes([0x4D, 0xD0, 0x00, 0xA0, 0xF0, 0x70, 0x3E, 0x80, 0x30, 0x20,
                      0x35, 0x00, 0x55, 0x50, 0x21, 0x00, 0x00, 0x1A])  # 3840x2160
    serial = b"\x00\x00\x00\xff\x00" + b"HXQ5YT3\n".ljust(13, b" ")
    b[72:90] = serial
    if name:
        b[90:108] = b"\x00\x00\x00\xfc\x00" + (name.encode() + b"\n").ljust(13, b" ")
    else:
        b[90:108] = b"\x00\x00\x00\x10\x00" + bytes(13)  # dummy descriptor
    b[108:126] = b"\x00\x00\x00\xfd\x00\x30\x4b\x1e\x87\x3c\x00\x0a" + b" " * 6
    b[127] = (-sum(b[:127])) & 0xFF
    return bytes(b)


def pdos(*offers):
    """Source capabilities from ("fixed", V, A), ("pps", Vmin, Vmax, A),
    ("variable", Vmin, Vmax, A), ("battery", Vmin, Vmax, W)."""
    out = []
    for o in offers:
        mv = lambda v: f"{round(v * 1000)}mV"
        ma = lambda a: f"{round(a * 1000)}mA"
        if o[0] == "fixed":
            values = {"voltage": mv(o[1]), "maximum_current": ma(o[2])}
            if not out:
                values.update({"dual_role_power": 0, "usb_suspend_supported": 0,
                               "unconstrained_power": 1, "usb_communication_capable": 0,
                               "dual_role_data": 0, "unchunked_extended_messages_supported": 0})
            out.append(("fixed_supply", values))
        elif o[0] == "pps":
            out.append(("programmable_supply", {"minimum_voltage": mv(o[1]),
                        "maximum_voltage": mv(o[2]), "maximum_current": ma(o[3]),
                        "pps_power_limited": 0}))
        elif o[0] == "variable":
            out.append(("variable_supply", {"minimum_voltage": mv(o[1]),
                        "maximum_voltage": mv(o[2]), "maximum_current": ma(o[3])}))
        else:
            out.append(("battery", {"minimum_voltage": mv(o[1]), "maximum_voltage": mv(o[2]),
                                    "maximum_power": f"{round(o[3] * 1000)}mW"}))
    return out


def ucsi_psy(m, con, pd, volts, amps, max_amps, vmax=20.0):
    """UCSI's supply for connector con (from 1): the RDO current in PD mode,
    else only the Type-C current level in current_max."""
    return m.supply("platform/USBC000:00", f"ucsi-source-psy-USBC000:00{con}", {
        "usb_type": "C [PD] PD_PPS" if pd else "[C] PD PD_PPS", "online": 1,
        "voltage_min": 5000000, "voltage_max": round(vmax * 1e6) if pd else 5000000,
        "voltage_now": round(volts * 1e6), "current_now": round(amps * 1e6) if pd else 0,
        "current_max": round(max_amps * 1e6),
    })


def charger_100w(m):
    """UCSI on Linux 6.12: a 100 W charger (20 V 5 A) over an e-marked 3 A
    cable, so the contract stops at 20 V 3 A. The other port is empty and
    its supply offline with stale values."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.sink(p0)
    partner = m.partner(p0, "power_brick")
    m.cable(p0, "anker-gen2-3a")
    m.pd_source(partner, 1, pdos(("fixed", 5, 3), ("fixed", 9, 3), ("fixed", 15, 3),
                                 ("fixed", 20, 5), ("pps", 3.3, 16, 5)))
    ucsi_psy(m, 1, True, 20, 3, 5)
    m.supply("platform/USBC000:00", "ucsi-source-psy-USBC000:002", {
        "usb_type": "C [PD] PD_PPS", "online": 0, "voltage_min": 5000000,
        "voltage_max": 20000000, "voltage_now": 20000000, "current_now": 3250000,
        "current_max": 3250000})


def charger_140w(m):
    """UCSI on a newer kernel: a 140 W charger (EPR: 28 V 5 A at position 8,
    beside an SPR adjustable supply) over a 100 W Thunderbolt 4 cable (5 A,
    20 V), so the contract stays at 20 V 5 A."""
    p0, p1 = laptop(m, [("right", "right"), ("right", "left")])
    m.sink(p0)
    partner = m.partner(p0, "power_brick")
    m.cable(p0, "caldigit-tbt4")
    offers = pdos(("fixed", 5, 3), ("fixed", 9, 3), ("fixed", 15, 3), ("fixed", 20, 5),
                  ("pps", 5, 21, 5))
    offers.append(("spr_adjustable_voltage_supply", {"maximum_current_9V_to_15V": "3000mA",
                   "maximum_current_15V_to_20V": "3000mA", "peak_current": 0}))
    m.pd_source(partner, 1, offers, {8: ("fixed_supply", {"voltage": "28000mV",
                                                          "maximum_current": "5000mA"})})
    ucsi_psy(m, 1, True, 20, 5, 5)


def charger_65w_no_chip(m):
    """TCPM (a TCPC on I2C bus 4): a 65 W charger over a cable without an
    e-marker; the charger's offers and the contract are both known."""
    m.controller("0000:00:14.0", {1: (480, 12), 2: (10000, 4)})
    dev = "platform/i2c-4/4-0022"
    p0 = m.typec_port(0, "right", "center", rev="3.0", dev=dev)
    m.connect(p0, 1, 1)
    m.connect(p0, 2, 1)
    m.sink(p0)
    partner = m.partner(p0, "power_brick")
    m.pd_source(partner, 0, pdos(("fixed", 5, 3), ("fixed", 9, 3), ("fixed", 15, 3),
                                 ("fixed", 20, 3.25), ("pps", 3.3, 11, 5)))
    m.supply(dev, "tcpm-source-psy-4-0022", {
        "usb_type": "C [PD] PD_PPS", "online": 1, "voltage_min": 20000000,
        "voltage_max": 20000000, "voltage_now": 20000000, "current_now": 3250000,
        "current_max": 3250000})


def typec_3a_source(m):
    """UCSI on Linux 6.1: a source without Power Delivery advertising 3.0 A
    over a plain cable; no PD objects, 5 V at the Type-C current."""
    p0, p1 = laptop(m, [("left", "left"), ("right", "center")])
    m.sink(p0, "3.0A")
    partner = m.partner(p0, "power_brick")
    m.files(partner, {"supports_usb_power_delivery": "no", "usb_power_delivery_revision": "0.0"})
    ucsi_psy(m, 1, False, 5, 0, 3)


def monitor_edid(m):
    """UCSI on Linux 6.12: a USB-C monitor in DisplayPort alternate mode that
    also charges the notebook; its DRM connector (linked from the port) has
    an EDID with a product name."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.sink(p0)
    partner = m.partner(p0, "ama", altmodes=[("ff01", True)])
    m.file(f"{partner}/{os.path.basename(p0)}-partner.0/displayport/configuration", "USB [sink]")
    m.file(f"{partner}/{os.path.basename(p0)}-partner.0/displayport/pin_assignment", "C [D]")
    m.file(f"{partner}/{os.path.basename(p0)}-partner.0/displayport/hpd", 1)
    m.cable(p0, "hp-gen1")
    m.pd_source(partner, 1, pdos(("fixed", 5, 3), ("fixed", 9, 3), ("fixed", 15, 3),
                                 ("fixed", 20, 4.5)))
    ucsi_psy(m, 1, True, 20, 4.5, 4.5)
    m.drm_connector(p0, "DP-1", edid("DEL", 0x4226, "DELL U2723QE"))


def monitor_no_edid(m):
    """A Chromebook (ChromeOS EC): a monitor in DisplayPort alternate mode
    whose DRM connector has no EDID; it powers the notebook at 15 V."""
    m.controller("0000:00:14.0", {1: (480, 12), 2: (10000, 4)})
    dev = "platform/GOOG0014:00/cros-ec-typec"
    p0 = m.typec_port(0, "left", "left", rev="3.0", dev=dev)
    p1 = m.typec_port(1, "right", "center", rev="3.0", dev=dev)
    for i, p in enumerate((p0, p1)):
        m.connect(p, 1, i + 1)
        m.connect(p, 2, i + 1)
    m.sink(p0)
    m.partner(p0, "ama", altmodes=[("ff01", True)])
    m.supply("platform/GOOG0004:00/cros-usbpd-charger.5.auto", "CROS_USBPD_CHARGER0", {
        "online": 1, "status": "Charging", "voltage_now": 15000000, "current_max": 3000000,
        "voltage_max_design": 15000000, "input_current_limit": -1, "input_voltage_limit": -1,
        "usb_type": "C [PD] PD_PPS", "manufacturer": "17ef", "model_name": "a0f1"})
    m.supply("platform/GOOG0004:00/cros-usbpd-charger.5.auto", "CROS_USBPD_CHARGER1", {
        "online": 0, "status": "Discharging", "voltage_now": 0, "current_max": 0,
        "voltage_max_design": 0, "input_current_limit": -1, "input_voltage_limit": -1,
        "usb_type": "[C] PD PD_PPS", "manufacturer": "0", "model_name": "0"})
    m.drm_connector(p0, "DP-1", b"")


def usb4_dock(m):
    """A USB4 dock (CalDigit TS4) over a Thunderbolt 4 cable: the router at
    2 x 20 Gb/s, a monitor on its DisplayPort output and a disk on its USB 3
    hub with a mounted volume."""
    p0, p1 = laptop(m, [("right", "right"), ("right", "left")])
    partner = m.partner(p0, "hub", altmodes=[("8087", True)])
    m.cable(p0, "caldigit-tbt4")
    host = m.usb4_port(p0, 1, "usb4")
    m.usb4_port(p1, 3, "none")
    m.router(host, 1, {"vendor_name": "CalDigit", "device_name": "TS4",
                       "rx_speed": "20.0 Gb/s", "rx_lanes": 2, "tx_speed": "20.0 Gb/s",
                       "tx_lanes": 2, "unique_id": "d5010000-0082-8c1e-8362-59a4a4b1c109"})
    m.drm_connector(p0, "DP-2", edid("GSM", 0x7750, "LG HDR 4K"))
    m.usb("2-1", 10000, "USB3.2 Hub", cls="09", iface_cls="09", driver="hub", vendor="2188",
          pid="0611", maxchild=4)
    ssd = m.usb("2-1.2", 10000, "Extreme Pro SSD", vendor="0781", pid="55af", driver="uas")
    _, parts = m.disk(ssd, "sda", 1)
    m.mount("/media/alice/Projects", "8:1", "/dev/sda1", "exfat")


def dock_waiting(m):
    """A Thunderbolt 3 dock (Lenovo) waiting for approval in a domain whose
    security is "user": its router's authorized reads 0, so the PCIe tunnel
    to its USB controller is down and only its DisplayPort output works.
    The other port: an approved dock of the same domain (the control)."""
    p0, p1 = laptop(m, [("right", "right"), ("right", "left")])
    m.domain_security("user")
    for p, n in ((p0, 1), (p1, 3)):
        m.partner(p, "hub", altmodes=[("8087", True)])
        m.cable(p, "caldigit-tbt4")
        host = m.usb4_port(p, n, "tbt")
    m.router(host, 1, {"vendor_name": "Lenovo", "device_name": "ThinkPad Thunderbolt 3 Dock",
                       "rx_speed": "20.0 Gb/s", "rx_lanes": 2, "tx_speed": "20.0 Gb/s",
                       "tx_lanes": 2, "authorized": 0, "generation": 3,
                       "unique_id": "c6030000-0070-740e-2387-a91e4c1c5207"})
    m.drm_connector(p0, "DP-2", edid("LEN", 0x61a4, "P27h-20"))
    m.router(host, 3, {"vendor_name": "CalDigit", "device_name": "TS3 Plus",
                       "rx_speed": "20.0 Gb/s", "rx_lanes": 2, "tx_speed": "20.0 Gb/s",
                       "tx_lanes": 2, "authorized": 1, "generation": 3,
                       "unique_id": "3a010000-0092-8e08-c3d1-8c5a2e9f4b07"})


def usb_blocked(m):
    """A USB stick that a device policy (USBGuard) keeps out: enumerated,
    authorized 0, no configuration and no interface. The other port: the
    same kind of stick let in and mounted (the control)."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.partner(p0)
    m.partner(p1)
    m.usb("2-1", 5000, "Ultra Fit", vendor="0781", pid="5583", authorized=0)
    ok = m.usb("2-2", 5000, "Ultra Fit", vendor="0781", pid="5583", authorized=1)
    m.disk(ok, "sda", 1)
    m.mount("/media/alice/ULTRA", "8:1", "/dev/sda1", "exfat")


def descriptors_uas(vendor, pid, name_index=2):
    """Raw descriptors of a 10 Gb/s SSD enclosure (Realtek RTL9210): the
    device descriptor, one configuration with the Bulk-Only interface
    (alternate setting 0, two endpoints) and the UAS one (alternate setting 1,
    four endpoints with their pipe usage), SuperSpeed companions throughout."""
    dev = bytes([18, 1, 0x20, 0x03, 0, 0, 0, 9]) + vendor.to_bytes(2, "little") + \
        pid.to_bytes(2, "little") + bytes([0x01, 0x20, 1, name_index, 3, 1])
    ep = lambda addr, extra=b"": bytes([7, 5, addr, 2, 0, 4, 0]) + bytes([6, 0x30, 15, 0, 0, 0]) + extra
    body = bytes([9, 4, 0, 0, 2, 8, 6, 0x50, 0]) + ep(0x81) + ep(0x02)
    body += bytes([9, 4, 0, 1, 4, 8, 6, 0x62, 0])
    for addr, pipe in ((0x01, 1), (0x82, 2), (0x83, 3), (0x04, 4)):
        body += ep(addr, bytes([4, 0x24, pipe, 0]))
    conf = bytes([9, 2]) + (9 + len(body)).to_bytes(2, "little") + bytes([1, 1, 0, 0x80, 0x70])
    return dev + conf + body


def no_uas(m):
    """Two 10 Gb/s SSD enclosures that offer UAS: the left one bound to the
    old Bulk-Only driver (usb-storage, its UAS ignored), the right one to
    uas (the control)."""
    p0, p1 = laptop(m, [("left", "left"), ("right", "right")])
    m.partner(p0)
    m.partner(p1)
    raw = descriptors_uas(0x0bda, 0x9210)
    slow = m.usb("2-1", 10000, "RTL9210B-CG", vendor="0bda", pid="9210", descriptors=raw)
    m.disk(slow, "sda", 1)
    m.mount("/media/alice/Scratch", "8:1", "/dev/sda1", "exfat")
    fast = m.usb("2-2", 10000, "RTL9210B-CG", vendor="0bda", pid="9210", driver="uas",
                 descriptors=raw)
    # uas runs the interface's alternate setting 1.
    m.files(f"{fast}/2-2:1.0", {"bInterfaceProtocol": "62", "bAlternateSetting": " 1",
                                "bNumEndpoints": "04"})
    m.disk(fast, "sdb", 1)
    m.mount("/media/alice/Media", "8:17", "/dev/sdb1", "exfat")


# Binary Object Stores (bos_descriptors) as devices send them; the reference
# rows are rebuilt from the devices' decoded descriptors.
BOS = {
    # Renesas uPD720231 SATA bridge: USB 2.0 extension, SuperSpeed (HS, FS, 5 Gb/s).
    "sata-bridge-5g": bytes.fromhex("050f160002" "07100202000000" "0a1003000e00020aff07"),
    # Fresco Logic FL2000 USB 3.0 to VGA: SuperSpeed (HS + 5 Gb/s).
    "fl2000-5g": bytes.fromhex("050f160002" "07100202000000" "0a1003000c00020aff07"),
    # Elgato 4K X at SuperSpeedPlus: SuperSpeedPlus with a symmetric 10 Gb/s pair.
    "elgato-10g": bytes.fromhex("050f2a0003" "0710021ef40000" "0a1003000e00010aff07"
                                "14100a000100000000110000" "30400a00" "b0400a00"),
    # A USB 2 stick with Link Power Management: the USB 2.0 extension only.
    "usb2-lpm": bytes.fromhex("050f0c0001" "07100206000000"),
}
# The SATA bridge's store with the device's Container ID (capability 4), a
# UUID that names the device.
BOS["sata-bridge-5g-cid"] = (bytes.fromhex("050f2a0003") + BOS["sata-bridge-5g"][5:]
                             + bytes.fromhex("14100400" "c0ffee12345678909abcdef012345678"))
# A store cut short: its header promises 22 bytes, the file holds 14.
BOS["truncated"] = BOS["sata-bridge-5g"][:14]


def bos_claims(m):
    """Linux 6.12, UCSI: devices at USB 2 speed whose stores claim more.
    Left back: a SATA SSD (5 Gb/s) without cable identity. Left front: a
    capture card (10 Gb/s, not storage) without cable identity. Right front:
    an SSD claiming 10 Gb/s over an e-marked 5 Gb/s cable. Right back: a USB 3
    VGA adapter (5 Gb/s, not storage) over an e-marked USB 2 cable."""
    p0, p1, p2, p3 = laptop(m, [("left", "left"), ("left", "right"), ("right", "left"),
                                ("right", "right")])
    for p in (p0, p1, p2, p3):
        m.partner(p)
    ssd = m.usb("1-1", 480, "SATA SSD", vendor="152d", pid="0578",
                bos=BOS["sata-bridge-5g-cid"])
    m.disk(ssd, "sda", 1)
    m.mount("/media/alice/Photos", "8:1", "/dev/sda1", "exfat")
    m.usb("1-2", 480, "Elgato 4K X", iface_cls="0e", driver="uvcvideo", vendor="0fd9",
          pid="009c", bos=BOS["elgato-10g"])
    m.cable(p2, "hp-gen1")
    fast = m.usb("1-3", 480, "Extreme Pro SSD", vendor="0781", pid="55af", driver="uas",
                 bos=BOS["elgato-10g"])
    m.disk(fast, "sdb", 1)
    m.mount("/media/alice/Archive", "8:17", "/dev/sdb1", "exfat")
    m.cable(p3, "nekteck-usb2-5a")
    m.usb("1-4", 480, "FL2000 VGA", iface_cls="ff", driver="", vendor="1d5c", pid="2000",
          bos=BOS["fl2000-5g"])


def bos_usb2_limits(m):
    """Linux 6.12, UCSI: where USB 2 speed is no cable fault. Port 1 (left
    back) is wired for USB 2 only; port 2 (left front) has a USB 2 hub in
    front of an SSD; port 3 (right back) a USB 2 stick that says so; port 4
    (right front) a stick whose store is cut short; port 5 (back) a monitor
    in DisplayPort mode with pin assignment C, whose USB 3 hub therefore runs
    at USB 2 with a disk behind it."""
    m.controller("0000:00:14.0", {1: (480, 12), 2: (10000, 6)})
    places = [("left", "left"), ("left", "right"), ("right", "right"), ("right", "left"),
              ("back", None)]
    ports = []
    for i, (panel, horizontal) in enumerate(places):
        p = m.typec_port(i, panel, horizontal)
        m.connect(p, 1, i + 1)
        if i != 0:
            m.connect(p, 2, i + 1)
        m.partner(p)
        ports.append(p)
    ssd = m.usb("1-1", 480, "SATA SSD", vendor="152d", pid="0578", bos=BOS["sata-bridge-5g"])
    m.disk(ssd, "sda", 1)
    m.mount("/media/alice/Photos", "8:1", "/dev/sda1", "exfat")
    m.usb("1-2", 480, "USB2.0 Hub", cls="09", iface_cls="09", driver="hub", vendor="05e3",
          pid="0608", maxchild=4)
    behind = m.usb("1-2.1", 480, "Portable SSD", vendor="04e8", pid="61f5", driver="uas",
                   bos=BOS["sata-bridge-5g"])
    m.disk(behind, "sdb", 1)
    m.mount("/media/alice/Travel", "8:17", "/dev/sdb1", "exfat")
    stick = m.usb("1-3", 480, "Cruzer Blade", vendor="0781", pid="5567", bos=BOS["usb2-lpm"])
    m.disk(stick, "sdc", 1)
    m.mount("/media/alice/STICK", "8:33", "/dev/sdc1", "vfat")
    cut = m.usb("1-4", 480, "Flash Drive", vendor="090c", pid="1000", bos=BOS["truncated"])
    m.disk(cut, "sdd", 1)
    m.mount("/media/alice/FLASH", "8:49", "/dev/sdd1", "vfat")
    partner = f"{ports[4]}/{os.path.basename(ports[4])}-partner"
    mode = f"{partner}/{os.path.basename(ports[4])}-partner.0"
    m.files(mode, {"svid": "ff01", "mode": 1, "vdo": "0x001c0045", "active": "yes",
                   "description": "DisplayPort"})
    m.files(f"{mode}/displayport", {"configuration": "source", "pin_assignment": "[C] D",
                                    "hpd": 1})
    m.file(f"{partner}/number_of_alternate_modes", 1)
    m.link(f"sys/bus/typec/devices/{os.path.basename(ports[4])}-partner.0", mode)
    m.usb("1-5", 480, "USB2.1 Hub", cls="09", iface_cls="09", driver="hub", vendor="2109",
          pid="2817", maxchild=4, bos=BOS["fl2000-5g"])
    disk = m.usb("1-5.2", 480, "Desk Disk", vendor="174c", pid="55aa",
                 bos=BOS["sata-bridge-5g"])
    m.disk(disk, "sde", 1)
    m.mount("/media/alice/Shelf", "8:65", "/dev/sde1", "ext4")


def root_port(m, bus, p, connect_type, location=0, place=None):
    """Sets a root port's firmware facts: connect_type, _PLD location and,
    when given, its physical_location (panel, vertical, horizontal)."""
    rp = f"{m.controllers[bus]}/{bus}-0:1.0/usb{bus}-port{p}"
    m.files(rp, {"connect_type": connect_type, "location": f"0x{location:08x}"})
    if int(open(m.path(f"{m.controllers[bus]}/speed")).read()) >= 5000:
        m.file(f"{rp}/usb3_lpm_permit", "u1_u2")
    if place:
        panel, vertical, horizontal = place
        m.files(f"{rp}/physical_location", {"panel": panel, "vertical_position": vertical,
                                            "horizontal_position": horizontal, "dock": "no",
                                            "lid": "no"})
    return rp


def peers(m, a, b):
    m.link(f"{a}/peer", b)
    m.link(f"{b}/peer", a)


def usb_no_class(m):
    """An AMD notebook whose UCSI interface failed at boot: no Type-C class.
    Two controllers; four external connectors, each USB 3 one's halves
    joined by peer; the firmware places them. A webcam on a hardwired port
    and an unused port are not listed. An SSD and a keyboard are plugged."""
    m.controller("0000:04:00.3", {1: (480, 4), 2: (10000, 2)})
    m.controller("0000:04:00.4", {3: (480, 2), 4: (10000, 1)})
    peers(m, root_port(m, 1, 1, "hotplug", 0x80000101, ("left", "center", "left")),
          root_port(m, 2, 1, "hotplug", 0x80000101, ("left", "center", "left")))
    peers(m, root_port(m, 1, 2, "hotplug", 0x80000201, ("left", "center", "right")),
          root_port(m, 2, 2, "hotplug", 0x80000201, ("left", "center", "right")))
    root_port(m, 1, 3, "hardwired", 0x80000501)
    root_port(m, 1, 4, "not used")
    peers(m, root_port(m, 3, 1, "hotplug", 0x80000301, ("right", "center", "center")),
          root_port(m, 4, 1, "hotplug", 0x80000301, ("right", "center", "center")))
    root_port(m, 3, 2, "hotplug", 0x80000401, ("right", "center", "right"))
    ssd = m.usb("2-1", 10000, "Portable SSD T7", vendor="04e8", pid="4001", driver="uas")
    m.disk(ssd, "sda", 1)
    m.mount("/media/alice/Work", "8:1", "/dev/sda1", "exfat")
    m.usb("1-3", 480, "Integrated Camera", cls="ef", iface_cls="0e", driver="uvcvideo",
          vendor="04f2", pid="b6d9")
    m.usb("3-2", 12, "USB Keyboard", iface_cls="03", driver="usbhid", vendor="046d", pid="c31c")


def usb_no_location(m):
    """An empty Type-C class and firmware that marks the external ports but
    places none: "Port N". The SuperSpeed-only connector of the first
    controller is numbered after the connector of the second, whose USB 2
    half comes first. A USB 2 stick with a volume on port 2."""
    m.mkdir("sys/class/typec")
    m.controller("0000:00:14.0", {1: (480, 3), 2: (5000, 3)})
    m.controller("0000:05:00.0", {3: (480, 1), 4: (5000, 1)})
    peers(m, root_port(m, 1, 1, "hotplug"), root_port(m, 2, 1, "hotplug"))
    peers(m, root_port(m, 1, 2, "hotplug"), root_port(m, 2, 2, "hotplug"))
    root_port(m, 1, 3, "hardwired")
    root_port(m, 2, 3, "hotplug")
    peers(m, root_port(m, 3, 1, "hotplug"), root_port(m, 4, 1, "hotplug"))
    stick = m.usb("1-2", 480, "DataTraveler 2.0", vendor="0951", pid="1665")
    m.disk(stick, "sda", 1)
    m.mount("/media/alice/STICK", "8:1", "/dev/sda1", "vfat")


def usb_intel_split(m):
    """Intel Alder Lake, Linux 6.12, no Type-C class: each USB-C connector's
    USB 2 half on the PCH xHCI (00:14.0), its SuperSpeed half on the Type-C
    xHCI (00:0d.0), joined by their shared location; a USB4 port at each
    one's place proves it USB-C. A USB-A port has both halves on the PCH.
    An SSD that claims 5 Gb/s runs at 480 Mb/s on the left back connector;
    a stick at 5 Gb/s on the USB-A port."""
    m.controller("0000:00:14.0", {3: (480, 12), 4: (10000, 4)})
    m.controller("0000:00:0d.0", {2: (20000, 2)})
    left_back = ("left", "upper", "left")
    left_front = ("left", "upper", "right")
    root_port(m, 3, 1, "hotplug", 0x80000101, left_back)
    root_port(m, 2, 1, "hotplug", 0x80000101, left_back)
    root_port(m, 3, 2, "hotplug", 0x80000201, left_front)
    root_port(m, 2, 2, "hotplug", 0x80000201, left_front)
    peers(m, root_port(m, 3, 3, "hotplug", 0x80000301, ("right", "upper", "center")),
          root_port(m, 4, 2, "hotplug", 0x80000301, ("right", "upper", "center")))
    for p in range(4, 13):
        root_port(m, 3, p, "hardwired" if p < 10 else "not used", 0x80000000 | p << 8 | 1)
    for p in (1, 3, 4):
        root_port(m, 4, p, "not used")
    host = "sys/devices/pci0000:00/0000:00:0d.2/domain0/0-0"
    m.files(host, {"generation": 4, "device_name": "Thunderbolt host", "vendor_name": "Intel"})
    m.link("sys/bus/thunderbolt/devices/0-0", host)
    for n, place in ((1, left_back), (3, left_front)):
        m.files(f"{host}/usb4_port{n}", {"link": "none"})
        m.files(f"{host}/usb4_port{n}/physical_location",
                {"panel": place[0], "vertical_position": place[1],
                 "horizontal_position": place[2], "dock": "no", "lid": "no"})
    ssd = m.usb("3-1", 480, "SATA SSD", vendor="152d", pid="0578", bos=BOS["sata-bridge-5g"])
    m.disk(ssd, "sda", 1)
    m.mount("/media/alice/Photos", "8:1", "/dev/sda1", "exfat")
    stick = m.usb("4-2", 5000, "Ultra Fit", vendor="0781", pid="5583")
    m.disk(stick, "sdb", 1)
    m.mount("/media/alice/FIT", "8:17", "/dev/sdb1", "exfat")


# A notebook's own PD objects: it takes up to 20 V 5 A and gives 5 V 3 A.
NOTEBOOK_SINK = [
    ("fixed_supply", {"voltage": "5000mV", "operational_current": "3000mA",
                      "fast_role_swap_current": 0, "dual_role_power": 1,
                      "higher_capability": 1, "unconstrained_power": 0,
                      "usb_communication_capable": 1, "dual_role_data": 1}),
    ("fixed_supply", {"voltage": "9000mV", "operational_current": "3000mA"}),
    ("fixed_supply", {"voltage": "15000mV", "operational_current": "3000mA"}),
    ("fixed_supply", {"voltage": "20000mV", "operational_current": "5000mA"}),
]
NOTEBOOK_SOURCE = [
    ("fixed_supply", {"voltage": "5000mV", "maximum_current": "3000mA", "dual_role_power": 1,
                      "usb_suspend_supported": 0, "unconstrained_power": 0,
                      "usb_communication_capable": 1, "dual_role_data": 1,
                      "unchunked_extended_messages_supported": 0}),
]
# Port modes as a ThinkPad lists them: Lenovo, Thunderbolt, DisplayPort.
THINKPAD_MODES = [("17ef", "0x00000001"), ("8087", "0x00000001"), ("ff01", "0x001c1c47")]


def dp_partner(m, port, active, hpd=None):
    """A monitor that offers DisplayPort; entered when active, with its
    hot-plug detect where given (Linux 6.3 and later)."""
    partner = m.partner(port, "ama", altmodes=[("ff01", active)])
    mode = f"{partner}/{os.path.basename(port)}-partner.0"
    m.files(f"{mode}/displayport", {"configuration": "USB [sink]" if active else "[USB] sink",
                                    "pin_assignment": "C [D]" if active else "C D"})
    if hpd is not None:
        m.file(f"{mode}/displayport/hpd", hpd)
    return partner


def port_abilities(m):
    """Linux 6.12 on a ThinkPad: the left back port lists everything it can
    do (DisplayPort, Thunderbolt, a USB4 port, a PD object taking 100 W and
    giving 15 W); the left front port lists nothing; the right port lists
    only a vendor mode, so no DisplayPort, and a monitor waits on it."""
    p0, p1, p2 = laptop(m, [("left", "left"), ("left", "right"), ("right", "center")])
    m.port_modes(p0, THINKPAD_MODES)
    m.usb4_port(p0, 1, "none")
    m.port_pd(p0, 0, NOTEBOOK_SINK, NOTEBOOK_SOURCE)
    m.port_modes(p2, [("17ef", "0x00000001")])
    dp_partner(m, p2, False)


def display_usb2_cable(m):
    """A monitor that offers DisplayPort over an e-marked USB 2 cable: the
    mode never starts. The port lists no DisplayPort either; the cable's
    word comes first."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.port_modes(p0, [("17ef", "0x00000001")])
    dp_partner(m, p0, False)
    m.cable(p0, "nekteck-usb2-5a")


def monitor_dark(m):
    """Linux 6.12, three monitors in DisplayPort mode: on the left back one
    that does not assert hot-plug detect; on the left front one the desktop
    has switched off; on the right one on and showing."""
    p0, p1, p2 = laptop(m, [("left", "left"), ("left", "right"), ("right", "center")])
    for p in (p0, p1, p2):
        m.port_modes(p, THINKPAD_MODES)
    dp_partner(m, p0, True, hpd=0)
    m.cable(p0, "hp-gen1")
    dp_partner(m, p1, True, hpd=1)
    m.drm_connector(p1, "DP-1", edid("DEL", 0x4226, "DELL U2723QE"), enabled=False)
    dp_partner(m, p2, True, hpd=1)
    m.drm_connector(p2, "DP-2", edid("GSM", 0x7750, "LG HDR 4K"))


def charging_machine(m, status, capacity, limit, offers, volts, amps):
    """UCSI on Linux 6.12: a charger on the left back port (no e-marker), the
    port's own PD object (takes 100 W), and the battery."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    for p in (p0, p1):
        m.port_modes(p, THINKPAD_MODES)
    m.port_pd(p0, 0, NOTEBOOK_SINK, NOTEBOOK_SOURCE)
    m.port_pd(p1, 1, NOTEBOOK_SINK, NOTEBOOK_SOURCE)
    m.sink(p0)
    partner = m.partner(p0, "power_brick")
    m.pd_source(partner, 2, pdos(*offers))
    ucsi_psy(m, 1, True, volts, amps, amps, vmax=volts)
    m.battery(status, capacity, limit)


def charge_limit(m):
    """A 65 W charger while the battery rests at its 80 % charge limit."""
    charging_machine(m, "Not charging", 80, 80,
                     [("fixed", 5, 3), ("fixed", 9, 3), ("fixed", 15, 3), ("fixed", 20, 3.25)],
                     20, 3.25)


def charger_weak(m):
    """A 15 W phone charger (5 V 3 A) on a notebook that takes 100 W: the
    battery runs down."""
    charging_machine(m, "Discharging", 45, None, [("fixed", 5, 3)], 5, 3)


def charger_strong(m):
    """The control: a 100 W charger, the battery charging below its limit."""
    charging_machine(m, "Charging", 55, 80,
                     [("fixed", 5, 3), ("fixed", 9, 3), ("fixed", 15, 3), ("fixed", 20, 5)],
                     20, 5)


MACHINES = {
    "ucsi-laptop": ucsi_laptop,
    "emarked-usb2-stick": emarked_usb2_stick,
    "usb4-tbt4": usb4_tbt4,
    "charger-3a": charger_3a,
    "hub-disks": hub_disks,
    "luks-disk": luks_disk,
    "charger-100w": charger_100w,
    "charger-140w": charger_140w,
    "charger-65w-no-chip": charger_65w_no_chip,
    "typec-3a-source": typec_3a_source,
    "monitor-edid": monitor_edid,
    "monitor-no-edid": monitor_no_edid,
    "usb4-dock": usb4_dock,
    "bos-claims": bos_claims,
    "bos-usb2-limits": bos_usb2_limits,
    "usb-no-class": usb_no_class,
    "usb-no-location": usb_no_location,
    "usb-intel-split": usb_intel_split,
    "port-abilities": port_abilities,
    "display-usb2-cable": display_usb2_cable,
    "monitor-dark": monitor_dark,
    "charge-limit": charge_limit,
    "charger-weak": charger_weak,
    "charger-strong": charger_strong,
    "dock-waiting": dock_waiting,
    "usb-blocked": usb_blocked,
    "no-uas": no_uas,
}


def typical(m):
    """The benchmarks' typical machine: 3 ports, 10 USB devices."""
    p0, p1, p2 = laptop(m, [("left", "left"), ("left", "right"), ("right", None)])
    m.controller("0000:00:14.3", {3: (480, 4)})
    m.partner(p0, "hub")
    m.partner(p1)
    m.cable(p1, "hp-gen1")
    m.usb("1-1", 480, "USB2.0 Hub", cls="09", iface_cls="09", driver="hub", maxchild=4)
    m.usb("2-1", 5000, "USB3.0 Hub", cls="09", iface_cls="09", driver="hub", maxchild=4)
    d, _ = m.disk(m.usb("2-1.1", 5000, "Extreme SSD", driver="uas"), "sda", 1)
    m.usb("1-1.2", 12, "USB Receiver", iface_cls="03", driver="usbhid")
    m.usb("1-1.3", 480, "USB Audio", iface_cls="01", driver="snd-usb-audio")
    m.usb("1-1.4", 1.5, "USB Keyboard", iface_cls="03", driver="usbhid")
    d, _ = m.disk(m.usb("2-2", 10000, "Portable SSD T7", driver="uas"), "sdb", 2)
    m.usb("3-1", 480, "Integrated Camera", iface_cls="0e", driver="uvcvideo")
    m.usb("3-2", 12, "Bluetooth Radio", iface_cls="e0", driver="btusb")
    m.usb("3-3", 12, "Fingerprint Reader", iface_cls="ff", driver="")
    m.mount("/media/alice/FAST", "8:1", "/dev/sda1", "exfat")
    m.mount("/media/alice/T7 Data", "8:17", "/dev/sdb1", "exfat")
    m.mount("/media/alice/T7 Backup", "8:18", "/dev/sdb2", "ext4")


def large(m):
    """The benchmarks' large machine: 4 ports, 64 USB devices behind hubs,
    20 block devices, 16 of them mounted."""
    ports = laptop(m, [("left", "left"), ("left", "right"), ("right", "left"), ("right", "right")])
    for p in ports:
        m.partner(p, "hub")
    m.cable(ports[0], "caldigit-tbt4")
    n = 0
    disks = 0
    for i in range(4):
        r = i + 1
        for bus, speed in ((1, 480), (2, 5000)):
            hub = f"{bus}-{r}"
            m.usb(hub, speed, "Hub", cls="09", iface_cls="09", driver="hub", maxchild=7)
            n += 1
            for k in range(1, 8):
                dev = f"{hub}.{k}"
                if disks < 10 and k <= 3 and bus == 2:
                    d = m.usb(dev, speed, f"Disk {disks}", driver="uas")
                    disk, parts = m.disk(d, f"sd{chr(ord('a') + disks)}", 1)
                    m.mount(f"/media/alice/Disk {disks}", f"8:{disks * 16 + 1}", f"/dev/sd{chr(ord('a') + disks)}1")
                    disks += 1
                else:
                    m.usb(dev, speed, f"Device {n}", iface_cls="03", driver="usbhid")
                n += 1
    assert n >= 60 and disks * 2 >= 20, (n, disks)


def sd_name(i):
    """The kernel's name of the i-th SCSI disk: sda ... sdz, sdaa, sdab ..."""
    letters = ""
    i += 1
    while i:
        i, r = divmod(i - 1, 26)
        letters = chr(ord("a") + r) + letters
    return "sd" + letters


def huge(m):
    """Four times the large machine: 8 ports, 256 USB devices behind 32 hubs
    (on each port and bus a hub with a second hub below it), 80 block
    devices, 40 of them mounted."""
    m.controller("0000:00:14.0", {1: (480, 12), 2: (10000, 8)})
    sides = [("left", "left"), ("left", "center"), ("left", "right"), ("right", "left"),
             ("right", "center"), ("right", "right"), ("back", "left"), ("back", "right")]
    ports = []
    for i, (panel, horizontal) in enumerate(sides):
        p = m.typec_port(i, panel, horizontal)
        m.connect(p, 1, i + 1)
        m.connect(p, 2, i + 1)
        m.partner(p, "hub")
        ports.append(p)
    m.cable(ports[0], "caldigit-tbt4")
    n = hubs = disks = 0
    for i in range(8):
        r = i + 1
        for bus, speed in ((1, 480), (2, 5000)):
            top = f"{bus}-{r}"
            m.usb(top, speed, "Hub", cls="09", iface_cls="09", driver="hub", maxchild=8)
            inner = f"{top}.8"
            m.usb(inner, speed, "Hub", cls="09", iface_cls="09", driver="hub", maxchild=7)
            n += 2
            hubs += 2
            for dev in [f"{top}.{k}" for k in range(1, 8)] + [f"{inner}.{k}" for k in range(1, 8)]:
                if bus == 2 and disks < 40 and dev.count(".") == 1 and dev[-1] in "12345":
                    d = m.usb(dev, speed, f"Disk {disks}", driver="uas")
                    name = sd_name(disks)
                    m.disk(d, name, 1)
                    m.mount(f"/media/alice/Disk {disks}", f"8:{disks * 16 + 1}", f"/dev/{name}1")
                    disks += 1
                else:
                    m.usb(dev, speed, f"Device {n}", iface_cls="03", driver="usbhid")
                n += 1
    assert (n, hubs, disks * 2) == (256, 32, 80), (n, hubs, disks)


def main():
    kinds = {"--large": large, "--typical": typical, "--huge": huge}
    if len(sys.argv) == 3 and sys.argv[1] in kinds:
        m = Machine(sys.argv[2])
        kinds[sys.argv[1]](m)
        m.finish()
        return
    for name, build in MACHINES.items():
        m = Machine(os.path.join(HERE, name))
        build(m)
        m.finish()


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Builds the captured-machine trees under tests/data/<machine>/ as the kernel
lays them out: real directories below sys/devices, relative symlinks from
sys/class, sys/bus, sys/block and sys/dev into them, one value per attribute
file ending in a newline, and proc/self/mountinfo.

Run by hand after a change; its output is checked in:
    tests/data/make-machines.py            # every machine below tests/data
    tests/data/make-machines.py --large D  # the benchmark tree into D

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
    def mount(self, on, majmin, source, fstype="ext4"):
        esc = on
        for ch, code in (("\\", "\\134"), (" ", "\\040"), ("\t", "\\011"), ("\n", "\\012")):
            esc = esc.replace(ch, code)
        self.mount_id += 1
        opts = "rw,nosuid,nodev,relatime" if on != "/" else "rw,relatime"
        self.mounts.append(
            f"{self.mount_id} 1 {majmin} / {esc} {opts} shared:{self.mount_id} - {fstype} {source} rw")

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
            vendor="0781", pid="5581", maxchild=0):
        """A USB device "B-P[.P...]" below its root hub or hub; returns its directory."""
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
        self.files(dev, values)
        self.link(f"sys/bus/usb/devices/{name}", dev)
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
    def typec_port(self, n, panel=None, horizontal=None, rev="2.0"):
        port = f"sys/devices/platform/USBC000:00/typec/port{n}"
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

    def usb4_port(self, port, m, link):
        host = "sys/devices/pci0000:00/0000:00:0d.2/domain0/0-0"
        self.files(host, {"generation": 4, "device_name": "Thunderbolt host", "vendor_name": "Intel"})
        up = f"{host}/usb4_port{m}"
        self.files(up, {"link": link})
        self.link(f"{up}/connector", port)
        self.link(f"{port}/usb4_port{m}", up)
        self.link("sys/bus/thunderbolt/devices/0-0", host)
        return host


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
    m.usb("3-1", 480, "Integrated Camera", cls="ef", iface_cls="0e", driver="uvcvideo",
          vendor="04f2", pid="b6d9")


def luks_disk(m):
    """An unlocked LUKS container on a USB disk: the file system sits on
    dm-0, which holds the disk's partition."""
    p0, p1 = laptop(m, [("left", "left"), ("left", "right")])
    m.partner(p1)
    disk = m.usb("2-2", 5000, "Elements SE", vendor="1058", pid="25a3", driver="uas")
    d, parts = m.disk(disk, "sda", 1)
    dm = m.block("sys/devices/virtual/block", "dm-0", "254:0", 976760536)
    m.file(f"{dm}/dm/name", "luks-6f1c2b7e-4a3d-4e55-9d2a-0b1e8f3c9a11")
    m.link(f"{parts[0]}/holders/dm-0", dm)
    m.link(f"{dm}/slaves/sda1", parts[0])
    m.mount("/media/alice/Vault", "254:0", "/dev/mapper/luks-6f1c2b7e-4a3d-4e55-9d2a-0b1e8f3c9a11")


MACHINES = {
    "ucsi-laptop": ucsi_laptop,
    "emarked-usb2-stick": emarked_usb2_stick,
    "usb4-tbt4": usb4_tbt4,
    "charger-3a": charger_3a,
    "hub-disks": hub_disks,
    "luks-disk": luks_disk,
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


def main():
    if len(sys.argv) == 3 and sys.argv[1] in ("--large", "--typical"):
        m = Machine(sys.argv[2])
        (large if sys.argv[1] == "--large" else typical)(m)
        m.finish()
        return
    for name, build in MACHINES.items():
        m = Machine(os.path.join(HERE, name))
        build(m)
        m.finish()


if __name__ == "__main__":
    main()
